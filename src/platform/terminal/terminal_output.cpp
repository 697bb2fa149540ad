#include "platform/terminal/terminal_output.hpp"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/kitty_painter.hpp"
#include "platform/terminal/painter.hpp"
#include "platform/terminal/signal_restore.hpp"
#include "platform/terminal/sixel_painter.hpp"
#include "platform/terminal/symbol_painter.hpp"
#include "platform/terminal/terminal_input.hpp"
#include "platform/terminal/terminal_probe.hpp"
#include "platform/terminal/terminal_state.hpp"
#include "platform/terminal/tty.hpp"

namespace triplane::platform {

namespace {

using namespace terminal;
using Clock = std::chrono::steady_clock;

// While rows are drawn, the picture is brought up to date at most this often.
constexpr std::chrono::milliseconds repaint_interval{100};

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

struct EnvironmentHints {
    ProbeHints probe;
    ColourHints colours;
};

EnvironmentHints read_environment_hints() {
    const std::string_view term = environment("TERM");
    EnvironmentHints hints;
    hints.colours.in_multiplexer_tmux = !environment("TMUX").empty();
    hints.colours.in_multiplexer_screen = !environment("STY").empty();
    hints.probe.multiplexer = hints.colours.in_multiplexer_tmux ||
                              hints.colours.in_multiplexer_screen || starts_with(term, "screen") ||
                              starts_with(term, "tmux");
    hints.probe.console = starts_with(term, "linux");
    return hints;
}

std::uint32_t kitty_image_id() {
    // Distinct per process, so a picture shown by another program in the same terminal is safe.
    return 0x74700000U | (static_cast<std::uint32_t>(::getpid()) & 0xffffU);
}

// The sixel palette must hold the largest mode's colours.
constexpr int colours_needed = 16;

enum class PainterKind { kitty, sixel, symbols };

PainterKind choose_painter(const TerminalTraits& traits) {
    const bool cell_known = traits.cell.width > 0;
    if (traits.kitty_graphics && cell_known) {
        return PainterKind::kitty;
    }
    if (traits.sixel && cell_known &&
        (traits.colour_registers == 0 || traits.colour_registers >= colours_needed)) {
        return PainterKind::sixel;
    }
    return PainterKind::symbols;
}

std::unique_ptr<Painter> make_painter(PainterKind kind, const TerminalTraits& traits,
                                      const ColourHints& hints) {
    switch (kind) {
        case PainterKind::kitty:
            return make_kitty_painter(kitty_image_id());
        case PainterKind::sixel:
            return make_sixel_painter(traits.sixel_limit, traits.colour_registers);
        case PainterKind::symbols:
            break;
    }
    return make_symbol_painter(detect_symbol_colours(hints));
}

class ControllingTerminalOutput final : public TerminalOutput {
public:
    ControllingTerminalOutput(const EmulatedAdapter& screen, Tty tty)
        : screen_(screen), tty_(std::move(tty)), input_(tty_) {}
    ControllingTerminalOutput(const ControllingTerminalOutput&) = delete;
    ControllingTerminalOutput& operator=(const ControllingTerminalOutput&) = delete;
    ~ControllingTerminalOutput() override {
        leave_mode();
        if (asking_modes_) {
            finish_asking();  // no reply may come after the shell's modes are back
        }
    }

    // Asks the terminal what it can show and returns before the answers come, with the line
    // modes changed for them; false when those modes can't be had.
    bool start_asking(const EnvironmentHints& hints) {
        std::optional<TerminalModes> modes = take_over_modes();
        if (!modes) {
            return false;
        }
        asking_modes_.emplace(std::move(*modes));
        colour_hints_ = hints.colours;
        probe_ = start_probe(tty_, hints.probe);
        return true;
    }

    bool shows_pixels() override {
        finish_asking();
        return shows_pixels_;
    }

    bool enter_mode(const VideoMode& /*mode*/) override {
        if (showing_) {
            finish_asking();
            tty_.write_all(painter_->erase() + std::string{clear_picture_screen});
            start_pacing();
            return true;
        }
        // The modes taken over for the answers, when they are still on their way, serve the
        // picture as well.
        std::optional<TerminalModes> modes = asking_modes_ ? std::nullopt : take_over_modes();
        if (asking_modes_) {
            modes.emplace(std::move(*asking_modes_));
            asking_modes_.reset();
        }
        if (!modes) {
            return false;
        }
        grid_ = current_grid();
        if (grid_.columns <= 0 || grid_.rows <= 0) {
            finish_asking();
            disarm_signal_restore();
            return false;  // nothing to draw on; the saved modes come back with `modes`
        }
        modes_.emplace(std::move(*modes));
        showing_ = true;
        arm_picture_restore();
        tty_.write_all(enter_picture_screen);
        start_pacing();
        return true;
    }

    void screen_changed() override {
        if (!showing_) {
            return;
        }
        if (take_redraw_request()) {
            redraw();
            return;
        }
        if ((painted_ && painted_generation_ == screen_.generation()) ||
            Clock::now() - last_paint_ < repaint_interval) {
            return;
        }
        paint();
    }

    void wait_key() override {
        if (!showing_) {
            return;
        }
        if (take_redraw_request()) {
            redraw();
        } else if (!painted_ || painted_generation_ != screen_.generation()) {
            paint();
        }
        input_.wait_key([this] {
            if (take_redraw_request()) {
                redraw();
            }
            return false;
        });
    }

    void leave_mode() override {
        if (!showing_) {
            return;
        }
        finish_asking();
        showing_ = false;
        if (disarm_signal_restore()) {
            tty_.write_all(leave_sequence_);
        }
        modes_.reset();
    }

private:
    // The picture's line modes, with the restore armed before they change, so a signal at any
    // moment after puts the shell's back. Nullopt, and nothing armed, when they can't be had.
    std::optional<TerminalModes> take_over_modes() {
        std::optional<TerminalModes> modes = TerminalModes::read(tty_.fd());
        if (!modes) {
            return std::nullopt;
        }
        arm_signal_restore({tty_.fd(), modes->saved(), modes->active(), {}, {}});
        if (!modes->take_over()) {
            disarm_signal_restore();
            return std::nullopt;
        }
        return modes;
    }

    // Reads the terminal's answers, once, and chooses the painter by them. While the picture is
    // shown, its grid and its way back to the shell's screen are brought up to date; before,
    // the shell's line modes come back.
    void finish_asking() {
        if (asked_) {
            return;
        }
        asked_ = true;
        finish_probe(probe_, input_);
        traits_ = probe_.traits;
        const PainterKind kind = choose_painter(traits_);
        painter_ = make_painter(kind, traits_, colour_hints_);
        shows_pixels_ = kind != PainterKind::symbols;
        if (showing_) {
            grid_ = current_grid();
            arm_picture_restore();
        } else if (asking_modes_) {
            disarm_signal_restore();
            asking_modes_.reset();
        }
    }

    // A signal from now on puts the shell's screen back, and removes what the painter stored
    // once it is known.
    void arm_picture_restore() {
        leave_sequence_ = std::string{cancel_sequence} + (painter_ ? painter_->erase() : "") +
                          std::string{leave_picture_screen};
        arm_signal_restore({tty_.fd(), modes_->saved(), modes_->active(), leave_sequence_,
                            enter_picture_screen});
    }

    CellGrid current_grid() const {
        const WindowSize window = tty_.window_size();
        const PixelSize cell = cell_from_window(window);
        return {window.columns, window.rows, cell.width > 0 ? cell : traits_.cell};
    }

    // The mode's blank screen counts as painted for the pacing, though nothing is painted until
    // the first rows come: a picture that arrives within one interval is painted once, whole.
    void start_pacing() {
        painted_ = false;
        last_paint_ = Clock::now();
    }

    // After a resize or a return from Ctrl-Z: a clean screen and the picture at its new size.
    void redraw() {
        finish_asking();
        grid_ = current_grid();
        tty_.write_all(painter_->erase() + std::string{clear_picture_screen});
        paint();
    }

    void paint() {
        finish_asking();
        painter_->paint_to(screen_, grid_,
                           [this](std::string_view bytes) { return tty_.write_all(bytes); });
        painted_generation_ = screen_.generation();
        painted_ = true;
        last_paint_ = Clock::now();
    }

    const EmulatedAdapter& screen_;
    Tty tty_;
    TerminalInput input_;
    std::optional<TerminalModes> asking_modes_;  // held while the answers are on their way
    Probe probe_;
    bool asked_ = false;  // the answers are read, the painter chosen
    ColourHints colour_hints_;
    TerminalTraits traits_;
    std::unique_ptr<Painter> painter_;
    bool shows_pixels_ = false;
    std::optional<TerminalModes> modes_;
    std::string leave_sequence_;
    CellGrid grid_;
    bool showing_ = false;
    bool painted_ = false;
    std::uint64_t painted_generation_ = 0;
    Clock::time_point last_paint_{};
};

}  // namespace

std::unique_ptr<TerminalOutput> make_terminal_output(const EmulatedAdapter& screen) {
    if (!terminal::terminal_type_is_drawable()) {
        return nullptr;
    }
    std::optional<Tty> tty = Tty::open_controlling();
    if (!tty) {
        return nullptr;
    }
    auto output = std::make_unique<ControllingTerminalOutput>(screen, std::move(*tty));
    if (!output->start_asking(read_environment_hints())) {
        return nullptr;
    }
    return output;
}

}  // namespace triplane::platform
