// The shell's view of an installed triplane: the manual pages as man formats them, and the
// converter's completion in bash and zsh.

#include <gtest/gtest.h>

#include "installed_files.hpp"

namespace triplane::testing {
namespace {

namespace fs = std::filesystem;

struct ManPage {
    const char* file;
    std::vector<const char*> sections;
};

// GoogleTest finds this overload by the argument's type and names the page in its messages, where
// it would otherwise dump the struct's bytes.
void PrintTo(const ManPage& page, std::ostream* out) { *out << page.file; }

class ManualPage : public ::testing::TestWithParam<ManPage> {};

TEST_P(ManualPage, FormatsWithoutAWarningAndHoldsItsSections) {
    const fs::path page = installed("share/man/man1") / GetParam().file;
    ASSERT_TRUE(fs::exists(page));
    // The fixed width keeps the layout from following the terminal, -l takes a path instead of a
    // page name, and warnings land on the error stream, which has to stay empty.
    const ProcessResult result =
        run_installed({"man", "--warnings", "-l", page.string()}, {{"MANWIDTH", "80"}});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    for (const char* section : GetParam().sections) {
        EXPECT_NE(result.out.find(std::string{"\n"} + section + "\n"), std::string::npos) << section;
    }
    // Wrapped lines joined, for sentences that may break anywhere.
    std::string text;
    // A line break becomes one space and the next line's indent is skipped, so "info FILE" at a
    // line's end and an indented "tells" join as "info FILE tells". A blank line adds no second
    // space, because the text already ends in one.
    for (std::size_t i = 0; i < result.out.size(); ++i) {
        const bool line_break = result.out[i] == '\n';
        if (!line_break || (text.empty() || text.back() != ' ')) {
            text += line_break ? ' ' : result.out[i];
        }
        while (line_break && i + 1 < result.out.size() && result.out[i + 1] == ' ') {
            ++i;
        }
    }
    EXPECT_NE(text.find("When triplane exits with 8, triplane-convert info FILE tells why"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Installed, ManualPage,
    ::testing::Values(
        ManPage{"triplane.1.gz", {"SYNOPSIS", "DESCRIPTION", "OUTPUTS", "ENVIRONMENT",
                                  "EXIT STATUS", "EXAMPLES", "FILES"}},
        ManPage{"triplane-convert.1.gz", {"SYNOPSIS", "DESCRIPTION", "COMMON OPTIONS", "TO-PNG",
                                          "FROM-PNG", "INFO", "EXIT STATUS", "EXAMPLES", "FILES"}}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in a parameter's name, so
        // "triplane-convert.1.gz" is cut at the first dot and loses its hyphen: "triplaneconvert".
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        std::erase(name, '-');
        return name;
    });

struct Completion {
    std::vector<std::string> words;  // the command line, the word being completed last
    std::string expected;            // the candidates, sorted, one space apart
};

// What bash's programmable completion offers for a command line, in a folder holding a picture
// of each extension's case, a PNG, a text file and a subfolder.
std::string bash_candidates(const std::vector<std::string>& words) {
    TempDir dir;
    for (const char* name : {"a.tpi", "B.TPI", "c.png", "notes.txt"}) {
        write_file(dir.path() / name, {});
    }
    fs::create_directory(dir.path() / "sub");
    // The folder and the completion file come in as $1 and $2, after the "bash" that fills $0, so
    // their paths need no quoting inside the script text.
    std::string script = "cd \"$1\" && source \"$2\" && COMP_WORDS=(";
    for (const std::string& word : words) {
        // The quotes keep an empty word as an array element of its own. A word must not hold a
        // single quote itself.
        script += " '" + word + "'";
    }
    // COMP_CWORD counts from zero: three words give 2, the last. The list must not be empty, or
    // the subtraction would wrap round.
    script += " ) && COMP_CWORD=" + std::to_string(words.size() - 1) +
              "; _triplane_convert; printf '%s\\n' \"${COMPREPLY[@]}\" | sort | paste -sd ' '";
    const ProcessResult result = run_installed(
        {"bash", "--norc", "--noprofile", "-c", script, "bash", dir.path().string(),
         installed("share/bash-completion/completions/triplane-convert").string()});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::string out = result.out;
    // With no candidates printf still prints one newline, which is trimmed here to the empty
    // string.
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

TEST(Completion, BashOffersSubcommandsOptionsTheirValuesAndInputs) {
    // Bash splits "--adapter=c" at the equals sign, hence the three words. Inputs are filtered by
    // extension, with folders kept; -o takes other files too, and after -- a word like --s is no
    // longer an option.
    const std::vector<Completion> cases{
        {{"triplane-convert", ""}, "--help --version from-png info to-png"},
        {{"triplane-convert", "t"}, "to-png"},
        {{"triplane-convert", "to-png", "--s"}, "--salvage --screen --size"},
        {{"triplane-convert", "info", "--"}, "-- --help --jobs --json --quiet --recursive"},
        {{"triplane-convert", "to-png", "--display", ""}, "colour mono"},
        {{"triplane-convert", "to-png", "--adapter", "=", "c"}, "cga"},
        {{"triplane-convert", "from-png", "-q", "--dither", ""}, "diffusion none ordered"},
        {{"triplane-convert", "to-png", ""}, "B.TPI a.tpi sub"},
        {{"triplane-convert", "info", "-r", ""}, "B.TPI a.tpi sub"},
        {{"triplane-convert", "from-png", ""}, "c.png sub"},
        {{"triplane-convert", "to-png", "-o", "n"}, "notes.txt"},
        {{"triplane-convert", "to-png", "--", "--s"}, ""},
    };
    for (const Completion& c : cases) {
        std::string line;
        for (const std::string& word : c.words) {
            line += word + " ";
        }
        EXPECT_EQ(bash_candidates(c.words), c.expected) << line;
    }
}

TEST(Completion, ZshReadsTheCompletionFunction) {
    const fs::path function = installed("share/zsh/site-functions/_triplane-convert");
    ASSERT_TRUE(fs::exists(function));
    // With -n zsh parses the function without running it, so a syntax error shows as a message or
    // an exit code.
    const ProcessResult result = run_installed({"zsh", "--no-rcs", "-n", function.string()});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace triplane::testing
