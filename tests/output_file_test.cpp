// The output file writer, over every kind of file a path can reach, in a private folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/output_file.hpp"
#include "platform/signals.hpp"
#include "support/picture_file.hpp"
#include "support/process.hpp"

namespace triplane::testing {
namespace {

namespace fs = std::filesystem;
using platform::FileIdentity;
using platform::OutputFault;
using platform::OutputResult;
using platform::OutputStep;
using Names = std::vector<std::string>;

const Bytes old_content = {'o', 'l', 'd'};
const Bytes new_content = {'n', 'e', 'w', '!'};

// Writes `content`, then answers `succeed`.
OutputResult write_bytes(const fs::path& path, const Bytes& content, bool succeed = true,
                         std::span<const FileIdentity> kept = {}) {
    // The bytes go out before succeed is looked at, so a fill that answers false has already
    // written its content, and the writer has something to clear away.
    return platform::write_output_file(path.string(), kept, [&](std::FILE* file) {
        return std::fwrite(content.data(), 1, content.size(), file) == content.size() && succeed;
    });
}

// Directory order is unspecified, hence the sort. Names starting with a dot are listed too, which
// is how a leftover temporary would show.
Names names_in(const fs::path& folder) {
    Names names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

Names sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

// A target reached through a chain of links (empty: directly), existing or not.
struct ChainCase {
    const char* what;
    Names links;  // links[0] is the path written; each points at the next, the last at "target"
    bool target_exists;
};

// The first text also names the case's folder, so these must be distinct and free of slashes.
const ChainCase chain_cases[] = {
    {"absent", {}, false},
    {"regular file", {}, true},
    {"link to a file", {"link"}, true},
    {"chain of links to a file", {"first", "second"}, true},
    {"dangling link", {"link"}, false},
    {"dangling chain of links", {"first", "second"}, false},
};

// Makes the case's files in `folder` and answers the path to write.
fs::path make_chain(const fs::path& folder, const ChainCase& c) {
    fs::create_directory(folder);
    if (c.target_exists) {
        write_file(folder / "target", old_content);
    }
    // With the links "first" and "second", first points at "second" and second at "target". The
    // link texts are relative, so they resolve inside the folder, and a link may be made without
    // the file it names.
    for (std::size_t i = 0; i < c.links.size(); ++i) {
        fs::create_symlink(i + 1 < c.links.size() ? c.links[i + 1] : "target", folder / c.links[i]);
    }
    return folder / (c.links.empty() ? "target" : c.links.front());
}

// Compares the text stored in each link and not where it leads, so a link replaced by a file or
// redirected is noticed even when the content is right. A failed ASSERT leaves this helper alone;
// the calling test goes on.
void expect_links_kept(const fs::path& folder, const ChainCase& c) {
    for (std::size_t i = 0; i < c.links.size(); ++i) {
        const fs::path link = folder / c.links[i];
        ASSERT_TRUE(fs::is_symlink(link)) << c.what << ": " << link;
        EXPECT_EQ(fs::read_symlink(link),
                  i + 1 < c.links.size() ? fs::path{c.links[i + 1]} : fs::path{"target"})
            << c.what;
    }
}

Names chain_names(const ChainCase& c, bool with_target) {
    Names names = c.links;
    if (with_target) {
        names.push_back("target");
    }
    return sorted(names);
}

class OutputFile : public ::testing::Test {
protected:
    // The umask belongs to the whole process, so it is fixed here for the permission check and put
    // back in TearDown. With 022 a file asked for as 0666 comes out as 0644.
    void SetUp() override { saved_mask_ = ::umask(022); }
    void TearDown() override { ::umask(saved_mask_); }

    TempDir dir;

private:
    mode_t saved_mask_ = 0;
};

TEST_F(OutputFile, RegularTargetIsReplacedOrCreatedAndLinksStay) {
    for (const ChainCase& c : chain_cases) {
        const fs::path folder = dir.path() / c.what;
        const fs::path path = make_chain(folder, c);
        const OutputResult result = write_bytes(path, new_content);
        EXPECT_TRUE(result.ok()) << c.what << ": " << platform::describe(result);
        EXPECT_EQ(read_file(folder / "target"), new_content) << c.what;
        // Holds for replaced and newly made targets alike: the mode of a plain new file, not the
        // 0600 that mkstemp would give a temporary.
        EXPECT_EQ(fs::status(folder / "target").permissions(), fs::perms(0644)) << c.what;
        expect_links_kept(folder, c);
        EXPECT_EQ(names_in(folder), chain_names(c, true)) << c.what << ": nothing else beside";
    }
}

TEST_F(OutputFile, FailedFillLeavesWhatWasThereAndNothingElse) {
    for (const ChainCase& c : chain_cases) {
        const fs::path folder = dir.path() / c.what;
        const fs::path path = make_chain(folder, c);
        const OutputResult result = write_bytes(path, new_content, false);
        EXPECT_EQ(result.fault, OutputFault::content_failed) << c.what;
        if (c.target_exists) {
            EXPECT_EQ(read_file(folder / "target"), old_content) << c.what;
        }
        expect_links_kept(folder, c);
        // Where there was no target the listing must still lack one: a failed fill may not turn a
        // dangling link into a working one.
        EXPECT_EQ(names_in(folder), chain_names(c, c.target_exists)) << c.what;
    }
}

// Binds a Unix socket at `path`; the file stays after the descriptor is closed.
void make_socket_file(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, because strcpy adds a terminating zero that must fit in sun_path as well.
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST_F(OutputFile, RefusedTargetsAreLeftAsTheyWere) {
    const fs::path& d = dir.path();
    write_file(d / "input", old_content);
    fs::create_hard_link(d / "input", d / "input-hard-link");
    fs::create_symlink("input", d / "input-link");
    fs::create_directory(d / "folder");
    fs::create_symlink("folder", d / "folder-link");
    make_socket_file(d / "socket");
    fs::create_symlink("loop-b", d / "loop-a");
    fs::create_symlink("loop-a", d / "loop-b");
    fs::create_symlink("self", d / "self");
    // The writer is told which file to keep by identity and not by path, so the cases below can
    // reach it through a link, a hard link and "folder/../input" and still expect kept_file.
    const FileIdentity input = *platform::identify_path((d / "input").c_str());
    const Names before = names_in(d);

    const std::pair<const char*, OutputFault> cases[] = {
        {"folder", OutputFault::folder},          {"folder-link", OutputFault::folder},
        {"socket", OutputFault::socket},          {"loop-a", OutputFault::link_loop},
        {"self", OutputFault::link_loop},         {"input", OutputFault::kept_file},
        {"input-link", OutputFault::kept_file},   {"input-hard-link", OutputFault::kept_file},
        {"folder/../input", OutputFault::kept_file},
    };
    for (const auto& [name, fault] : cases) {
        // Stays false only if the refusal comes before the fill is called, so no content is
        // produced for a target that will not take it.
        bool filled = false;
        const OutputResult result = platform::write_output_file(
            (d / name).string(), {&input, 1}, [&](std::FILE*) { return filled = true; });
        EXPECT_EQ(result.fault, fault) << name << ": " << platform::describe(result);
        EXPECT_FALSE(filled) << name;
    }
    EXPECT_EQ(names_in(d), before);
    EXPECT_TRUE(names_in(d / "folder").empty());
    EXPECT_EQ(read_file(d / "input"), old_content);
    EXPECT_TRUE(fs::is_socket(d / "socket"));
    EXPECT_TRUE(fs::is_symlink(d / "input-link"));
}

TEST_F(OutputFile, FifoWithAReaderGetsEveryByteAndStaysAFifo) {
    const fs::path fifo = dir.path() / "fifo";
    const fs::path link = dir.path() / "fifo-link";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("fifo", link);
    // More than a pipe holds, so the writes must block while the reader catches up.
    Bytes content(300000);
    // The values step by 7 modulo 256, so byte 37 is 259 - 256 = 3. Neighbouring bytes differ, so
    // swapped or shifted bytes show and not just a wrong count.
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<std::uint8_t>(i * 7);
    }
    for (const fs::path& path : {fifo, link}) {
        // Read and write ends both, so the reader sees no end while the writer is not there yet.
        const int reader = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        Bytes received;
        // Reading needs a thread of its own: write_bytes runs on this one and blocks whenever the
        // pipe is full.
        std::thread reading([&] {
            // Without a deadline, a writer that sent too little would leave the loop waiting and
            // the join below hanging.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            std::uint8_t buffer[8192];
            while (received.size() < content.size() && std::chrono::steady_clock::now() < deadline) {
                pollfd wait{reader, POLLIN, 0};
                if (::poll(&wait, 1, 100) <= 0) {
                    continue;
                }
                const ssize_t got = ::read(reader, buffer, sizeof buffer);
                if (got > 0) {
                    received.insert(received.end(), buffer, buffer + got);
                }
            }
        });
        const OutputResult result = write_bytes(path, content);
        // Joined before the descriptor is closed and received is compared, since the thread uses
        // both.
        reading.join();
        ::close(reader);
        EXPECT_TRUE(result.ok()) << path << ": " << platform::describe(result);
        EXPECT_TRUE(received == content) << path << ": " << received.size() << " bytes arrived";
        EXPECT_TRUE(fs::is_fifo(fifo));
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

TEST_F(OutputFile, FifoWithoutAReaderIsRefusedUntouched) {
    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("fifo", dir.path() / "fifo-link");
    for (const fs::path& path : {fifo, dir.path() / "fifo-link"}) {
        bool filled = false;
        // An ordinary blocking open for writing waits until a reader comes, and none does here.
        // Both paths have to be answered with no_reader instead, without a call of the fill.
        const OutputResult result = platform::write_output_file(
            path.string(), {}, [&](std::FILE*) { return filled = true; });
        EXPECT_EQ(result.fault, OutputFault::no_reader) << path;
        EXPECT_FALSE(filled) << path;
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(names_in(dir.path()), (Names{"fifo", "fifo-link"}));
}

// Our own nodes with the numbers of the null device (takes everything) and the full device
// (every write fails with ENOSPC).
TEST_F(OutputFile, DeviceIsWrittenStraightInAndStaysADevice) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making device nodes needs root";
    }
    const fs::path null_node = dir.path() / "null";
    const fs::path full_node = dir.path() / "full";
    ASSERT_EQ(::mknod(null_node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    ASSERT_EQ(::mknod(full_node.c_str(), S_IFCHR | 0666, ::makedev(1, 7)), 0);
    fs::create_symlink("null", dir.path() / "null-link");

    for (const fs::path& path : {null_node, dir.path() / "null-link"}) {
        const OutputResult result = write_bytes(path, new_content);
        EXPECT_TRUE(result.ok()) << path << ": " << platform::describe(result);
    }
    // Four bytes may fit the stream's buffer, so the fill can answer true before the device has
    // refused anything. An error that appears only at the flush still has to be reported as a
    // failed write with ENOSPC.
    const OutputResult full = write_bytes(full_node, new_content);
    EXPECT_EQ(full.fault, OutputFault::system_error);
    EXPECT_EQ(full.step, OutputStep::write);
    EXPECT_EQ(full.error, ENOSPC);

    for (const auto& [node, minor] : {std::pair{null_node, 3u}, std::pair{full_node, 7u}}) {
        struct stat status {};
        ASSERT_EQ(::lstat(node.c_str(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode)) << node;
        EXPECT_EQ(status.st_rdev, ::makedev(1, minor)) << node;
    }
    EXPECT_EQ(names_in(dir.path()), (Names{"full", "null", "null-link"}));
}

// The temporary name beside a long last component still fits, and is cut on a character
// boundary.
TEST_F(OutputFile, LongestFileNamesGetATemporaryThatFits) {
    std::string two_byte_characters;
    for (int i = 0; i < 127; ++i) {
        two_byte_characters += "\xC3\xA9";
    }
    // The temporary's name adds eight bytes: two dots and six characters. Where names may have 255
    // bytes, 248 is the shortest that needs cutting, since 248 + 8 = 256. The two-byte characters
    // make 254 bytes; the leading x moves their boundaries from even to odd offsets, so one fixed
    // cutting length would split a character in one of the two.
    const std::string names[] = {std::string(248, 'a'), std::string(255, 'b'),
                                 two_byte_characters, "x" + two_byte_characters};
    for (const std::string& name : names) {
        // Two of the names are 255 bytes long, so the first byte is needed to keep their folders
        // apart.
        const fs::path folder = dir.path() / std::to_string(name.size()) / name.substr(0, 1);
        fs::create_directories(folder);
        const fs::path path = folder / name;
        std::string temporary;
        for (bool exists : {false, true}) {
            const OutputResult result =
                platform::write_output_file(path.string(), {}, [&](std::FILE* file) {
                    // The temporary is there to be seen while the fill runs, so the folder is
                    // listed from inside it. On the second pass the file from the first is there
                    // too and is passed over.
                    for (const std::string& beside : names_in(folder)) {
                        if (beside != name) {
                            temporary = beside;
                        }
                    }
                    return std::fwrite(new_content.data(), 1, new_content.size(), file) ==
                           new_content.size();
                });
            EXPECT_TRUE(result.ok()) << name.size() << (exists ? " replaced: " : " created: ")
                                     << platform::describe(result);
            EXPECT_EQ(read_file(path), new_content);
            EXPECT_EQ(names_in(folder), Names{name});
            // `.PREFIX.XXXXXX`, PREFIX a whole-character start of the name.
            ASSERT_GT(temporary.size(), 8u);
            // Takes off the leading dot and the last seven bytes, a dot and six characters: a
            // temporary of 255 bytes leaves a prefix of 247.
            const std::string prefix = temporary.substr(1, temporary.size() - 8);
            EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0) << temporary;
            // Looks at the first byte left out. In UTF-8 a byte of the form 10xxxxxx continues a
            // character, so finding one here would mean the cut fell inside it. If the prefix were
            // the whole name, the index would read the string's terminating zero, which passes.
            EXPECT_NE(static_cast<unsigned char>(name[prefix.size()]) & 0xC0, 0x80) << temporary;
        }
    }
}

// The wait status of a forked child once it ends; nothing (and the child killed) when it hasn't
// ended within 20 seconds.
std::optional<int> status_of_child(pid_t child) {
    int status = 0;
    pid_t ended = 0;
    // WNOHANG makes waitpid answer 0 while the child runs, its pid once it has ended and -1 on an
    // error. The last two both end the polling, so ended is compared with child afterwards.
    const bool done = poll_until([&] { return (ended = ::waitpid(child, &status, WNOHANG)) != 0; },
                                 std::chrono::seconds(20));
    // A child that is late is killed and then waited for without WNOHANG, so that it does not stay
    // on as a zombie.
    if (!done || ended != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return std::nullopt;
    }
    return status;
}

// A process ended by SIGTERM while its output is being written leaves what was there, and no
// temporary or half-made file.
TEST_F(OutputFile, EndingSignalWhileWritingLeavesNothingBehind) {
    for (const ChainCase& c : chain_cases) {
        const fs::path folder = dir.path() / c.what;
        const fs::path path = make_chain(folder, c);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::signals::install_ending_handlers();
            platform::write_output_file(path.string(), {}, [](std::FILE* file) {
                std::fputs("partial", file);
                // Flushing hands the partial content to the file before the signal comes, so there
                // is a half-made file to clean up.
                std::fflush(file);
                ::raise(SIGTERM);
                // Reached only if the signal did not end the process. The child would then leave
                // with exit code 0, and the WIFSIGNALED check would fail.
                return true;
            });
            ::_exit(0);
        }
        const std::optional<int> status = status_of_child(child);
        ASSERT_TRUE(status) << c.what << ": the child did not end";
        ASSERT_TRUE(WIFSIGNALED(*status)) << c.what;
        EXPECT_EQ(WTERMSIG(*status), SIGTERM) << c.what;
        if (c.target_exists) {
            EXPECT_EQ(read_file(folder / "target"), old_content) << c.what;
        }
        expect_links_kept(folder, c);
        EXPECT_EQ(names_in(folder), chain_names(c, c.target_exists)) << c.what;
    }
}

// Holds the process up after the clean-ups, as a slow ending would, then ends it by SIGTERM.
void end_slowly(int) {
    // 0.3 seconds, against the creator's 0.1: if the clean-up did not wait, the file would be
    // created during this pause and still be there at the check.
    const struct timespec a_while {0, 300'000'000};
    ::nanosleep(&a_while, nullptr);
    ::signal(SIGTERM, SIG_DFL);
    ::raise(SIGTERM);
}

// Another thread is creating a file to be removed when the ending signal is taken: the clean-up
// waits for it, so the file is gone too, even though the process lives on for a while after.
TEST_F(OutputFile, AFileBeingCreatedOnAnotherThreadWhenAnEndingSignalComesIsRemovedToo) {
    const fs::path created = dir.path() / "created";
    int inside[2];
    ASSERT_EQ(::pipe(inside), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGTERM, end_slowly);
        // Comes after end_slowly is set, so that it is already SIGTERM's handler when these are
        // installed and can be run after the clean-ups.
        platform::signals::install_ending_handlers();
        std::thread creator{[&] {
            {
                // The window has to cover both the creation and the registration for removal,
                // because a signal taken between the two would otherwise find a file not yet
                // registered. The braces close it before the thread goes to sleep for good.
                const platform::signals::CreationWindow window;
                if (!window.allowed() || ::write(inside[1], "x", 1) != 1) {
                    ::_exit(1);
                }
                // Leaves time for the signal to arrive while the window is open and the file does
                // not exist yet.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT, 0600);
                platform::signals::remove_on_ending_signal(created.c_str());
                ::close(fd);
            }
            for (;;) {
                ::pause();
            }
        }};
        char byte = 0;
        // Blocks until the creator is inside its window, so the SIGTERM below can't come too
        // early.
        if (::read(inside[0], &byte, 1) != 1) {
            ::_exit(1);
        }
        ::kill(::getpid(), SIGTERM);
        for (;;) {
            ::pause();
        }
    }
    ::close(inside[0]);
    ::close(inside[1]);
    const std::optional<int> status = status_of_child(child);
    ASSERT_TRUE(status) << "the child did not end";
    ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);
    EXPECT_FALSE(fs::exists(created));
}

}  // namespace
}  // namespace triplane::testing
