// Pace and signals against each other: a picture that arrives through a FIFO in chunks of any
// size, with pauses, while the terminal is resized and SIGCONT and SIGCHLD arrive, shows exactly
// what the same file read from disk shows headless: the same trace, the same snapshot and the
// same exit code. Each case is drawn from its own seed, so a failure is repeated by its number.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <thread>

#include "image/image_format.hpp"
#include "picture_writer.hpp"
#include "pty_run.hpp"
#include "sample_pictures.hpp"
#include "support/picture_file.hpp"
#include "support/process.hpp"

namespace triplane::testing {
namespace {

using namespace std::chrono_literals;
using Random = std::mt19937;
using Env = std::vector<std::pair<std::string, std::string>>;

int uniform(Random& random, int low, int high) {
    return std::uniform_int_distribution<int>{low, high}(random);
}

// A canvas of random size with random shapes in random colours.
samples::SampleCanvas random_canvas(Random& random) {
    samples::SampleCanvas canvas{uniform(random, 1, 900), uniform(random, 1, 420),
                                 uniform(random, 0, 7)};
    for (int shape = uniform(random, 0, 12); shape > 0; --shape) {
        const int x = uniform(random, -50, canvas.width());
        const int y = uniform(random, -50, canvas.height());
        const int value = uniform(random, 0, 7);
        switch (uniform(random, 0, 3)) {
        case 0:
            canvas.fill_rect(x, y, uniform(random, 1, 300), uniform(random, 1, 200), value);
            break;
        case 1:
            canvas.draw_line(x, y, uniform(random, -50, 950), uniform(random, -50, 450), value);
            break;
        case 2:
            canvas.draw_round_circle(x, y, uniform(random, 1, 150), value);
            break;
        default:
            canvas.fill_dithered_gradient(x, y, uniform(random, 1, 400), uniform(random, 1, 100),
                                          value, uniform(random, 0, 7));
            break;
        }
    }
    return canvas;
}

// A sound picture: a sample, a random drawing, or random noise that codes into short runs.
Bytes sound_picture(Random& random) {
    switch (uniform(random, 0, 4)) {
    case 0:
        return samples::picture_bytes(samples::make_test_card());
    case 1:
        return samples::picture_bytes(samples::make_oversize_picture());
    case 2: {
        const unsigned seed = static_cast<unsigned>(random());
        return encoded_picture(static_cast<std::uint16_t>(uniform(random, 1, 700)),
                               static_cast<std::int16_t>(uniform(random, 1, 360)),
                               [seed](int x, int y) {
                                   return static_cast<int>((seed ^ (x * 73856093U) ^ (y * 19349663U)) >> 7) & 7;
                               });
    }
    default:
        return samples::picture_bytes(random_canvas(random));
    }
}

// Damage of the kinds a file meets: cut short, bytes changed, a record length or the header
// rewritten.
void damage(Bytes& file, Random& random) {
    switch (uniform(random, 0, 3)) {
    case 0:
        file.resize(static_cast<std::size_t>(uniform(random, 0, static_cast<int>(file.size()) - 1)));
        break;
    case 1:
        for (int changed = uniform(random, 1, 16); changed > 0; --changed) {
            file[static_cast<std::size_t>(uniform(random, 0, static_cast<int>(file.size()) - 1))] =
                static_cast<std::uint8_t>(random());
        }
        break;
    case 2: {
        const int rows = std::max<int>(1, header_height(file.data()));
        const std::size_t at = picture_file_offset_of_row(file, uniform(random, 0, std::min(rows, 400) - 1));
        if (at + 1 < file.size()) {
            file[at] = static_cast<std::uint8_t>(random());
            file[at + 1] = static_cast<std::uint8_t>(random());
        }
        break;
    }
    default:
        for (std::size_t at = header_width_offset; at < header_height_offset + 2; ++at) {
            if (uniform(random, 0, 1) == 1) {
                file[at] = static_cast<std::uint8_t>(random());
            }
        }
        break;
    }
}

// Writes `bytes` into the FIFO at `path` in random chunks with pauses of a few milliseconds,
// once the viewer has opened it; stops early when the viewer closes it or `stop` is set.
void feed(const std::filesystem::path& path, const Bytes& bytes, unsigned seed,
          const std::atomic<bool>& stop) {
    Random random{seed};
    int fifo = -1;
    const bool opened = poll_until([&] {
        fifo = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO until it reads
        return fifo >= 0 || stop.load();
    });
    if (!opened || fifo < 0) {
        return;
    }
    std::size_t written = 0;
    while (written < bytes.size() && !stop.load()) {
        // Sizes from a byte to a few kilobytes, as likely small as large.
        const int chunk_limit = 1 << uniform(random, 0, 12);
        const std::size_t chunk = std::min(bytes.size() - written,
                                           static_cast<std::size_t>(uniform(random, 1, chunk_limit)));
        const ssize_t done = ::write(fifo, bytes.data() + written, chunk);
        if (done > 0) {
            written += static_cast<std::size_t>(done);
            ::poll(nullptr, 0, uniform(random, 0, 4));  // the pace: a pause between chunks
        } else if (done < 0 && errno == EAGAIN) {
            pollfd ready{fifo, POLLOUT, 0};
            ::poll(&ready, 1, 20);
        } else if (done < 0 && errno != EINTR) {
            break;  // the viewer has closed it
        }
    }
    ::close(fifo);
}

class PaceAndSignals : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ::signal(SIGPIPE, SIG_IGN); }  // a viewer that stops reading early

    TempDir dir_;
};

TEST_P(PaceAndSignals, AFileThroughAFifoOnAResizedTerminalShowsWhatItShowsFromDisk) {
    Random random{static_cast<unsigned>(GetParam())};
    Bytes file = sound_picture(random);
    const bool damaged = uniform(random, 0, 1) == 1;
    if (damaged) {
        damage(file, random);
    }
    const std::string mode = uniform(random, 0, 3) == 0 ? "cga" : "ega";
    SCOPED_TRACE(std::string{damaged ? "damaged" : "sound"} + " picture of " +
                 std::to_string(file.size()) + " bytes on " + mode);
    const std::filesystem::path picture = dir_.path() / "picture.tpi";
    write_file(picture, file);

    const std::filesystem::path disk_trace = dir_.path() / "disk-trace";
    const std::filesystem::path disk_snapshot = dir_.path() / "disk.png";
    const ProcessResult from_disk = run_process(
        {{triplane_binary(), mode, picture.string()},
         {{"TRIPLANE_OUTPUT", "headless"},
          {"TRIPLANE_TRACE", disk_trace.string()},
          {"TRIPLANE_SNAPSHOT", disk_snapshot.string()}}});
    ASSERT_FALSE(from_disk.timed_out);
    const std::string expected_trace = read_text(disk_trace);
    const bool waits_for_key = expected_trace.find("wait_key") != std::string::npos;

    const std::filesystem::path fifo = dir_.path() / "picture.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path trace = dir_.path() / "trace";
    const std::filesystem::path snapshot = dir_.path() / "shot.png";
    PtyRun run{{triplane_binary(), mode, fifo.string()},
               {{"TRIPLANE_OUTPUT", "terminal"},
                {"TERM", "xterm-256color"},
                {"TRIPLANE_TRACE", trace.string()},
                {"TRIPLANE_SNAPSHOT", snapshot.string()}}};
    std::atomic<bool> stop{false};
    std::atomic<bool> fed{false};
    std::thread feeder{[&, seed = static_cast<unsigned>(random())] {
        feed(fifo, file, seed, stop);
        fed = true;
    }};

    // Stray signals while the picture arrives and until the key wait, the output read all along.
    // A resize or SIGCONT makes the terminal repaint the whole picture, so those come at most
    // every 150 ms, as a person might cause them; SIGCHLD comes every few milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    auto last_repaint_signal = std::chrono::steady_clock::now();
    bool at_key_wait = false;
    while (std::chrono::steady_clock::now() < deadline && !at_key_wait) {
        run.wait_for_output("\x1b[never", std::chrono::milliseconds{uniform(random, 1, 6)});
        const bool repaint_due = std::chrono::steady_clock::now() - last_repaint_signal > 150ms;
        switch (repaint_due ? uniform(random, 0, 2) : 2) {
        case 0:
            run.resize(static_cast<unsigned short>(uniform(random, 40, 160)),
                       static_cast<unsigned short>(uniform(random, 12, 50)));
            last_repaint_signal = std::chrono::steady_clock::now();
            break;
        case 1:
            run.send_signal(SIGCONT);
            last_repaint_signal = std::chrono::steady_clock::now();
            break;
        default:
            run.send_signal(SIGCHLD);
            break;
        }
        at_key_wait = read_text(trace).find("wait_key") != std::string::npos;
        if (fed && !waits_for_key) {
            break;  // the viewer ends by itself
        }
    }
    // The key is typed again until the shell's screen is back: one typed as the wait begins
    // may be taken for a key pressed before it.
    for (int tries = 0; at_key_wait && tries < 50; ++tries) {
        run.type("q");
        if (run.wait_for_output("\x1b[?1049l", 400ms)) {
            break;
        }
    }
    const ProcessResult through_fifo = run.wait(30s);
    stop = true;
    feeder.join();

    EXPECT_FALSE(through_fifo.timed_out);
    EXPECT_EQ(through_fifo.exit_code, from_disk.exit_code) << strsignal(through_fifo.signal);
    EXPECT_EQ(read_text(trace), expected_trace);
    EXPECT_EQ(std::filesystem::exists(snapshot), std::filesystem::exists(disk_snapshot));
    EXPECT_TRUE(read_file(snapshot) == read_file(disk_snapshot)) << "the snapshots differ";
    EXPECT_TRUE(same_line_modes(run.modes_now(), run.modes_at_start()));
}

INSTANTIATE_TEST_SUITE_P(Seeds, PaceAndSignals, ::testing::Range(1, 31));

}  // namespace
}  // namespace triplane::testing
