# bash completion for triplane-convert: subcommands, their options, the values of the options
# that take a word, and pictures (or PNGs for from-png) and folders as inputs.

_triplane_convert() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    # bash splits --display=mono at the '=': the option is then two words back.
    if [ "$cur" = = ]; then
        prev=${COMP_WORDS[COMP_CWORD-1]}
        cur=''
    elif [ "$prev" = = ] && [ "$COMP_CWORD" -ge 2 ]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi
    local subcommand='' after_dashes=0 i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            to-png | from-png | info) [ -z "$subcommand" ] && subcommand=${COMP_WORDS[i]} ;;
            --) [ -n "$subcommand" ] && after_dashes=1 ;;
        esac
    done
    COMPREPLY=()

    if [ -z "$subcommand" ]; then
        COMPREPLY=($(compgen -W 'to-png from-png info --help --version' -- "$cur"))
        return
    fi

    local common='-r --recursive -j --jobs -q --quiet -h --help --'
    local options pictures='*.[tT][pP][iI]'
    case $subcommand in
        to-png) options="$common -o --output --force --display --screen --adapter --aspect --size --fast --salvage" ;;
        from-png) options="$common -o --output --force --display --dither"; pictures='*.[pP][nN][gG]' ;;
        info) options="$common --json" ;;
    esac

    if [ "$after_dashes" -eq 0 ]; then
        case $prev in
            --display) COMPREPLY=($(compgen -W 'colour mono' -- "$cur")); return ;;
            --adapter) COMPREPLY=($(compgen -W 'vga cga' -- "$cur")); return ;;
            --dither) COMPREPLY=($(compgen -W 'diffusion ordered none' -- "$cur")); return ;;
            -j | --jobs | --size) return ;;
            -o | --output)
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -f -- "$cur"))
                return
                ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$options" -- "$cur"))
            return
        fi
    fi
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -o plusdirs -f -X "!$pictures" -- "$cur"))
}

complete -F _triplane_convert triplane-convert
