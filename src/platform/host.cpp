#include "platform/host.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "display/exit_codes.hpp"
#include "display/graphics_service.hpp"
#include "platform/emulated_adapter.hpp"
#include "platform/file_identity.hpp"
#include "platform/host_config.hpp"
#include "platform/output.hpp"
#include "platform/signals.hpp"
#include "platform/snapshot.hpp"
#include "platform/trace_log.hpp"

namespace triplane::platform {

namespace {

class Host {
public:
    Host(HostConfig config, std::string picture_name, std::optional<FileIdentity> picture,
         std::optional<TraceLog> trace)
        : config_(std::move(config)), picture_name_(std::move(picture_name)), picture_(picture),
          trace_(std::move(trace)), adapter_(config_.adapter) {}

    bool enter_mode(std::int16_t number) {
        const std::optional<VideoMode> mode = find_video_mode(number);
        if (!mode || !adapter_.can_show(*mode)) {
            return false;
        }
        Output* output = this->output();
        if (output == nullptr || !output->enter_mode(*mode)) {
            return false;
        }
        // The blank screen of a mode set is no news worth a paint: it is shown with the first
        // rows, or at the key wait when none come.
        adapter_.set_graphics_mode(*mode);
        drawn_since_mode_set_ = false;
        return true;
    }

    void restore_start_mode() {
        if (adapter_.in_graphics_mode()) {
            output_->leave_mode();
            adapter_.set_text_mode();
        }
    }

    void clear_screen() {
        if (adapter_.in_graphics_mode()) {
            adapter_.clear();
            if (drawn_since_mode_set_) {
                output_->screen_changed();
            }
        }
    }

    void put_image(std::int16_t x, std::int16_t y, const std::uint8_t* picture,
                   std::int16_t action) {
        if (adapter_.put_image(x, y, picture, action)) {
            drawn_since_mode_set_ = true;
            output_->screen_changed();
        }
    }

    void wait_key() {
        if (!adapter_.in_graphics_mode()) {
            return;
        }
        if (!config_.snapshot_path.empty() &&
            !write_snapshot(adapter_, config_.snapshot_path, picture_)) {
            fail();
        }
        output_->wait_key();
    }

    // Every call is traced before it returns; a trace that can't be written ends the run.
    // The line is only made when there is a trace to write it to.
    template <typename MakeLine>
    void trace(MakeLine make_line) {
        if (trace_ && !trace_->write_line(make_line())) {
            fail();
        }
    }

    // The host's own failure exit: the start-up mode comes back, then exit code 8.
    [[noreturn]] void fail() {
        restore_start_mode();
        std::exit(exit_failure);
    }

private:
    Output* output() {
        if (!output_tried_) {
            output_tried_ = true;
            output_ = make_output(config_.output, adapter_, picture_name_);
        }
        return output_.get();
    }

    HostConfig config_;
    std::string picture_name_;  // the file's base name, as the window's title shows it
    std::optional<FileIdentity> picture_;
    std::optional<TraceLog> trace_;
    EmulatedAdapter adapter_;
    std::unique_ptr<Output> output_;
    bool output_tried_ = false;
    bool drawn_since_mode_set_ = false;
};

std::unique_ptr<Host> the_host;

// What follows the path's last slash.
std::string base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string{slash == std::string_view::npos ? path : path.substr(slash + 1)};
}

// start_host runs before the viewer makes its first call.
Host& host() { return *the_host; }

}  // namespace

void start_host(const char* picture_path) {
    signals::install_ending_handlers();
    HostConfig config = read_host_config();
    const std::optional<FileIdentity> picture =
        picture_path != nullptr ? identify_path(picture_path) : std::nullopt;
    std::optional<TraceLog> trace;
    if (!config.trace_path.empty()) {
        trace = TraceLog::open(config.trace_path, picture);
        if (!trace) {
            std::exit(exit_failure);
        }
    }
    std::string picture_name = picture_path != nullptr ? base_name(picture_path) : "";
    the_host = std::make_unique<Host>(std::move(config), std::move(picture_name), picture,
                                      std::move(trace));
}

}  // namespace triplane::platform

using triplane::platform::host;

std::int16_t set_video_mode(std::int16_t mode) {
    std::int16_t result = 1;
    if (mode == start_video_mode) {
        host().restore_start_mode();
    } else {
        result = host().enter_mode(mode) ? 1 : 0;
    }
    host().trace(
        [&] { return "set_video_mode " + std::to_string(mode) + " " + std::to_string(result); });
    return result;
}

void clear_screen() {
    host().clear_screen();
    host().trace([] { return std::string{"clear_screen"}; });
}

void put_image(std::int16_t x, std::int16_t y, const std::uint8_t* picture, std::int16_t action) {
    host().put_image(x, y, picture, action);
    host().trace([&] {
        return "put_image " + std::to_string(x) + " " + std::to_string(y) + " " +
               std::to_string(action);
    });
}

int wait_key() {
    host().trace([] { return std::string{"wait_key"}; });
    host().wait_key();
    return 0;
}
