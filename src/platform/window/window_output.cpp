#include "platform/window/window_output.hpp"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/terminal/terminal_keys.hpp"
#include "platform/unique_fd.hpp"
#include "platform/window/screen_window.hpp"
#include "platform/window/sdl_resources.hpp"
#include "platform/window/x_display.hpp"

namespace triplane::platform {

namespace {

using Clock = ScreenWindow::Clock;

// How long the window thread sleeps when nothing is due; requests wake it at once, so this is
// only a safety net.
constexpr int idle_wait_ms = 1000;
// Events handled in one go before the thread looks at requests again.
constexpr int events_per_turn = 64;

bool is_set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// The display servers the environment names, X11 first as SDL prefers it. Null when it names
// none. A server not named isn't tried, nor an X server that refuses us (`x_server` is the
// probe of DISPLAY's server, absent when DISPLAY is not set): its client library would complain
// on stderr.
const char* named_display_drivers(const std::optional<XServerProbe>& x_server) {
    const bool x11 = x_server && x_server->accepted();
    const bool wayland = is_set("WAYLAND_DISPLAY");
    if (x11 && wayland) {
        return "x11,wayland";
    }
    if (x11) {
        return "x11";
    }
    return wayland ? "wayland" : nullptr;
}

// While it lives, threads started get every signal blocked but the faults a thread raises
// itself, so signals sent to the process reach the starting thread as they would without the
// new one. The starting thread's own mask is kept.
class SignalsBlockedForNewThreads {
public:
    SignalsBlockedForNewThreads() {
        sigset_t blocked;
        sigfillset(&blocked);
        for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
            sigdelset(&blocked, fault);
        }
        pthread_sigmask(SIG_BLOCK, &blocked, &saved_);
    }
    ~SignalsBlockedForNewThreads() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsBlockedForNewThreads(const SignalsBlockedForNewThreads&) = delete;
    SignalsBlockedForNewThreads& operator=(const SignalsBlockedForNewThreads&) = delete;

private:
    sigset_t saved_{};
};

std::string window_title(std::string_view picture_name) {
    if (picture_name.empty()) {
        return "triplane";
    }
    return std::string{picture_name} + " \u2014 triplane";
}

// Milliseconds until `when`, rounded up so a wait never ends before it; zero when it has passed.
int milliseconds_until(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, idle_wait_ms));
}

// The emulated screen in a desktop window, from the first mode set until the start mode returns.
//
// A thread of the output's own makes every SDL call that touches the window or its events (on
// X11 they must stay on one thread), so the window keeps presenting and answering the desktop
// while the viewer is blocked reading a slow source. SDL's video is started before that thread
// exists, on the viewer's thread: Xlib reads its input method's compose tables a byte at a time
// through stdio, which takes a lock for every byte once the process has had a second thread.
// From then on the viewer's thread only posts requests and waits for answers; its one SDL call
// is SDL_PushEvent, which SDL makes safe from any thread, to wake the window thread from its
// event wait.
//
// Drawing presents at most once a display refresh, and a change that came within a refresh is
// presented when that refresh is over. The key wait shows the whole screen, then ends with the
// next key (or close button) the window got, one pressed while drawing included.
//
// Started from a shell, the terminal it was typed in is a second keyboard while the window is
// shown: a key typed there ends the key wait too. The viewer's thread then waits on the
// terminal and on an event counter that the window thread bumps with every answer.
class WindowOutput final : public Output {
public:
    WindowOutput(const EmulatedAdapter& screen, const char* drivers, std::string title)
        : screen_(screen), drivers_(drivers), title_(std::move(title)),
          answer_posted_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    WindowOutput(const WindowOutput&) = delete;
    WindowOutput& operator=(const WindowOutput&) = delete;
    ~WindowOutput() override { stop_thread(); }

    // Starts SDL's video and the window thread that owns it from then on; false (and no thread)
    // when no display answers.
    bool start_thread() {
        std::unique_ptr<sdl::VideoSubsystem> video;
        {
            // Any thread SDL starts meanwhile gets the window thread's mask.
            const SignalsBlockedForNewThreads blocked;
            video = sdl::VideoSubsystem::open(drivers_);
        }
        if (!video) {
            return false;
        }
        {
            const std::lock_guard<std::mutex> lock{mutex_};
            requests_ = {};
            answers_ = {};
            events_accepted_ = true;
        }
        const SignalsBlockedForNewThreads blocked;
        thread_ = std::thread{[this, started = std::move(video)]() mutable {
            run_window_thread(std::move(started));
        }};
        return true;
    }

    bool enter_mode(const VideoMode& mode) override {
        if (!thread_.joinable() && !start_thread()) {
            return false;
        }
        // Before the window shows: a key typed in the terminal as soon as it appears must
        // already be one that is not echoed.
        if (!terminal_keys_ && answer_posted_.valid()) {
            terminal_keys_ = terminal::TerminalKeys::take_over();
        }
        std::unique_lock<std::mutex> lock{mutex_};
        requests_.mode = PixelSize{mode.width, mode.height};
        answers_.mode_shown.reset();
        wake_window_thread();
        answered_.wait(lock, [&] { return answers_.mode_shown.has_value(); });
        const bool shown = *answers_.mode_shown;
        lock.unlock();
        if (shown) {
            window_shown_ = true;
        } else if (!window_shown_) {
            stop_thread();  // nothing of this try stays behind
            terminal_keys_.reset();
        }
        return shown;
    }

    void screen_changed() override {
        const std::lock_guard<std::mutex> lock{mutex_};
        if (!requests_.screen_changed) {
            requests_.screen_changed = true;
            wake_window_thread();
        }
    }

    void wait_key() override {
        if (!window_shown_) {
            return;
        }
        {
            const std::lock_guard<std::mutex> lock{mutex_};
            requests_.show_whole_screen = true;
            answers_.whole_screen_shown = false;
            wake_window_thread();
        }
        const bool terminal_key = terminal_keys_ && wait_terminal_key();
        std::unique_lock<std::mutex> lock{mutex_};
        if (terminal_key) {
            answered_.wait(lock, [&] { return answers_.whole_screen_shown; });
            return;
        }
        answered_.wait(lock, [&] { return answers_.whole_screen_shown && answers_.keys > 0; });
        --answers_.keys;
    }

    void leave_mode() override {
        stop_thread();
        terminal_keys_.reset();
        window_shown_ = false;
    }

private:
    // What the viewer's thread asks of the window thread.
    struct Requests {
        std::optional<PixelSize> mode;
        bool screen_changed = false;
        bool show_whole_screen = false;
        bool quit = false;
    };
    // What the window thread tells the viewer's thread.
    struct Answers {
        std::optional<bool> mode_shown;
        bool whole_screen_shown = false;
        int keys = 0;  // presses that end a key wait, not yet taken by one
    };
    // One turn's work for the window thread, taken from the requests.
    struct Turn {
        std::optional<PixelSize> mode;
        bool present = false;
        bool show_whole_screen = false;
        bool frame_pending = false;  // a change waits for the next refresh
        bool quit = false;
    };

    // True when a key typed in the terminal ended the wait; false when the window got one
    // first, or the terminal hung up and only the window is left.
    bool wait_terminal_key() {
        const auto end = terminal_keys_->wait_key(
            [&] {
                std::uint64_t posted = 0;
                while (::read(answer_posted_.get(), &posted, sizeof posted) > 0) {
                }
                const std::lock_guard<std::mutex> lock{mutex_};
                return answers_.whole_screen_shown && answers_.keys > 0;
            },
            answer_posted_.get());
        return end == terminal::TerminalKeys::WaitEnd::key;
    }

    void stop_thread() {
        if (!thread_.joinable()) {
            return;
        }
        {
            const std::lock_guard<std::mutex> lock{mutex_};
            requests_.quit = true;
            wake_window_thread();
        }
        thread_.join();
    }

    // Called with mutex_ held.
    void wake_window_thread() {
        requested_.notify_one();
        if (events_accepted_) {
            SDL_Event wake{};
            wake.type = SDL_USEREVENT;
            SDL_PushEvent(&wake);
        }
    }

    // Everything below runs on the window thread.

    void run_window_thread(std::unique_ptr<sdl::VideoSubsystem> video) {
        ScreenWindow window{title_};
        for (;;) {
            const Turn turn = take_turn(window);
            if (turn.quit) {
                break;
            }
            if (turn.mode) {
                const bool shown = window.show_mode(*turn.mode);
                answer([&] { answers_.mode_shown = shown; });
            }
            if (turn.present) {
                window.present_screen(screen_);
            }
            if (turn.show_whole_screen) {
                answer([&] { answers_.whole_screen_shown = true; });
            }
            if (window.is_open()) {
                handle_events(window, turn.frame_pending);
            }
        }
        {
            // No wake-ups from here on: SDL's event queue goes with its video.
            const std::lock_guard<std::mutex> lock{mutex_};
            events_accepted_ = false;
        }
        window.close();
        video.reset();
    }

    // Takes the pending requests. Without a window there are no events to wait for, only
    // requests.
    Turn take_turn(const ScreenWindow& window) {
        std::unique_lock<std::mutex> lock{mutex_};
        if (!window.is_open()) {
            requested_.wait(lock, [&] { return requests_.quit || requests_.mode.has_value(); });
        }
        Turn turn;
        turn.quit = requests_.quit;
        turn.mode = std::exchange(requests_.mode, std::nullopt);
        turn.show_whole_screen = std::exchange(requests_.show_whole_screen, false);
        const bool due = Clock::now() >= window.next_frame_due();
        if (requests_.screen_changed && (due || turn.show_whole_screen)) {
            requests_.screen_changed = false;
            turn.present = true;
        }
        // The key wait's present comes now whatever the pacing says.
        turn.present = turn.present || turn.show_whole_screen;
        turn.frame_pending = requests_.screen_changed;
        return turn;
    }

    template <typename Change>
    void answer(Change change) {
        {
            const std::lock_guard<std::mutex> lock{mutex_};
            change();
        }
        answered_.notify_all();
        if (answer_posted_.valid()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(answer_posted_.get(), &one, sizeof one);
        }
    }

    bool change_waiting() {
        const std::lock_guard<std::mutex> lock{mutex_};
        return requests_.screen_changed || requests_.show_whole_screen;
    }

    // Waits for the next event, or until a pending change is due, then handles what came.
    void handle_events(ScreenWindow& window, bool frame_pending) {
        const int timeout = frame_pending ? milliseconds_until(window.next_frame_due())
                                          : idle_wait_ms;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, timeout) == 0) {
            return;
        }
        int keys = 0;
        bool repaint = false;
        int handled = 0;
        do {
            switch (window.handle(event)) {
                case ScreenWindow::EventOutcome::key_press:
                    ++keys;
                    break;
                case ScreenWindow::EventOutcome::repaint:
                    repaint = true;
                    break;
                case ScreenWindow::EventOutcome::nothing:
                    break;
            }
        } while (++handled < events_per_turn && SDL_PollEvent(&event) != 0);
        if (keys > 0) {
            answer([&] { answers_.keys += keys; });
        }
        // A change already asked for is presented by the next turn, at once or within a
        // refresh; an expose before it would only present the old frame again, the blank
        // screen of a new window included.
        if (repaint && !change_waiting()) {
            window.repaint();
        }
    }

    const EmulatedAdapter& screen_;
    const char* drivers_;
    const std::string title_;
    std::thread thread_;
    bool window_shown_ = false;  // viewer's thread only
    // The terminal the viewer was started in, while the window is shown; viewer's thread only.
    std::unique_ptr<terminal::TerminalKeys> terminal_keys_;
    UniqueFd answer_posted_;  // an event counter, readable once the window thread answered

    std::mutex mutex_;
    std::condition_variable requested_;  // the window thread waits on it while it has no window
    std::condition_variable answered_;   // the viewer's thread waits on it
    Requests requests_;
    Answers answers_;
    bool events_accepted_ = false;  // SDL's event queue is up, so wake events can be pushed
};

}  // namespace

std::unique_ptr<Output> make_window_output(const EmulatedAdapter& screen,
                                           std::string_view picture_name) {
    // Without a display named no desktop can be reached; don't start SDL just to learn that.
    // The probe's connection stays open until SDL's video has started.
    std::optional<XServerProbe> x_server;
    if (is_set("DISPLAY")) {
        x_server.emplace();
    }
    const char* drivers = named_display_drivers(x_server);
    if (drivers == nullptr) {
        return nullptr;
    }
    auto output = std::make_unique<WindowOutput>(screen, drivers, window_title(picture_name));
    if (!output->start_thread()) {
        return nullptr;
    }
    return output;
}

}  // namespace triplane::platform
