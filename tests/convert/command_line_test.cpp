// The command line from outside: where outputs go, clashes, --force, exit codes, failures that
// leave no half file, folders in parallel, and an ending signal while many files are written.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "convert_run.hpp"
#include "support/picture_file.hpp"

namespace triplane::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The seed changes the slant of the pattern, so pictures differ: at x 0, y 1 seed 1 gives 1 and
// seed 2 gives 2.
Bytes small_picture(int seed) {
    return encoded_picture(24, 6, [seed](int x, int y) { return (x + y * seed) % 8; });
}

struct LayoutCase {
    const char* name;
    std::vector<std::string> args;  // run in the test's folder; "@" stands for its path
    // In the cases below 0 is full success, 1 means at least one file failed, and 2 means the
    // command line was refused before anything was written.
    int exit_code;
    // Paths are relative to that folder, in any order, since the test sorts them. A new folder
    // needs its own entry, as "out/sub" has.
    Names after;  // the files and folders added to the test's folder
    bool replaces_kept = false;  // out/kept.png is replaced by a PNG
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

// Each case gets a fresh copy of the same tree. Its parts serve different cases: extensions in
// mixed case, a text file that is no picture, a subfolder for -r, a second a.tpi whose output name
// collides with the first, and an old kept.png to protect or replace.
TEST_P(Layout, OutputsGoWhereTheCommandLineSays) {
    TempDir dir;
    const fs::path root = dir.path();
    fs::create_directories(root / "in" / "sub");
    fs::create_directories(root / "out");
    fs::create_directories(root / "other");
    write_file(root / "in" / "a.tpi", small_picture(1));
    write_file(root / "in" / "B.TPI", small_picture(2));
    write_file(root / "in" / "notes.txt", {'h', 'i'});
    write_file(root / "in" / "sub" / "c.Tpi", small_picture(3));
    write_file(root / "other" / "a.tpi", small_picture(4));
    write_file(root / "out" / "kept.png", {'o', 'l', 'd'});
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) {
        // "@in/a.tpi" becomes the root joined with "in/a.tpi". Write no slash after the "@":
        // joining an absolute path would drop the root.
        args.push_back(arg[0] == '@' ? (root / arg.substr(1)).string() : arg);
    }
    const ProcessResult run = convert(args);
    EXPECT_EQ(run.exit_code, GetParam().exit_code) << run.err;
    Names expected = GetParam().after;
    // The tree as it was before the run. Comparing the complete listing also catches a lost input,
    // a stray output or a leftover temporary.
    for (const char* always : {"in", "in/a.tpi", "in/B.TPI", "in/notes.txt", "in/sub", "in/sub/c.Tpi",
                               "other", "other/a.tpi", "out", "out/kept.png"}) {
        expected.push_back(always);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_under(root), expected);
    if (GetParam().replaces_kept) {
        EXPECT_TRUE(png_header(root / "out" / "kept.png"));
    } else {
        // Cases that don't replace the file must leave its old bytes intact, including those that
        // fail or are refused.
        EXPECT_EQ(read_text(root / "out" / "kept.png"), "old");
    }
}

// Some cases turn on details. In TwoInputsOneOutput both inputs would become out/a.png, so neither
// is written. OutputIsAnInput spells in/a.tpi by way of in/sub/.., so the clash must be found by
// file and not by text, and --force does not lift it. OneFailureDoesNotStopTheOthers names
// notes.txt outright and so gets exit code 1, whereas FolderMeansItsPictures passes over the same
// file and gets 0. Case names become test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Layout,
    ::testing::Values(
        LayoutCase{"BesideTheInput", {"to-png", "@in/a.tpi"}, 0, {"in/a.png"}},
        LayoutCase{"FolderMeansItsPictures", {"to-png", "@in"}, 0, {"in/a.png", "in/B.png"}},
        LayoutCase{"RecursiveBeside", {"to-png", "-r", "@in"}, 0, {"in/a.png", "in/B.png", "in/sub/c.png"}},
        LayoutCase{"IntoAFolder", {"to-png", "@in", "-o", "@out"}, 0, {"out/a.png", "out/B.png"}},
        LayoutCase{"RecursiveIntoAFolderKeepsPaths",
                   {"to-png", "-r", "@in", "-o", "@out"}, 0,
                   {"out/a.png", "out/B.png", "out/sub", "out/sub/c.png"}},
        LayoutCase{"SingleInputToAFile", {"to-png", "@in/a.tpi", "-o", "@out/x.png"}, 0, {"out/x.png"}},
        LayoutCase{"OptionsEndAtDoubleDash", {"to-png", "-o", "@out", "--", "@in/a.tpi"}, 0, {"out/a.png"}},
        LayoutCase{"TwoInputsOneOutput", {"to-png", "@in/a.tpi", "@other/a.tpi", "-o", "@out"}, 2, {}},
        LayoutCase{"OutputIsAnInput", {"to-png", "--force", "@in/a.tpi", "-o", "@in/sub/../a.tpi"}, 2, {}},
        LayoutCase{"SeveralInputsNeedAFolder", {"to-png", "@in/a.tpi", "@in/B.TPI", "-o", "@out/x.png"}, 2, {}},
        LayoutCase{"ExistingFileNeedsForce", {"to-png", "@in/a.tpi", "-o", "@out/kept.png"}, 1, {}},
        LayoutCase{"ForceReplaces", {"to-png", "--force", "@in/a.tpi", "-o", "@out/kept.png"}, 0, {}, true},
        LayoutCase{"OneFailureDoesNotStopTheOthers",
                   {"to-png", "@in/a.tpi", "@in/notes.txt", "@in/B.TPI", "-o", "@out"}, 1,
                   {"out/a.png", "out/B.png"}},
        LayoutCase{"MissingInput", {"to-png", "@in/none.tpi"}, 1, {}},
        LayoutCase{"UnknownOption", {"to-png", "--sideways", "@in/a.tpi"}, 2, {}},
        LayoutCase{"NoSubcommand", {"@in/a.tpi"}, 2, {}},
        LayoutCase{"SalvageIsNotForTheScreen", {"to-png", "--screen", "--salvage", "@in/a.tpi"}, 2, {}},
        LayoutCase{"SizeIsNotWithAspect", {"to-png", "--size", "50", "--aspect", "@in/a.tpi"}, 2, {}},
        LayoutCase{"Help", {"to-png", "--help"}, 0, {}},
        LayoutCase{"Version", {"--version"}, 0, {}}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST(CommandLine, MessagesAreOneSentenceNamingTheFile) {
    TempDir dir;
    write_file(dir.path() / "a.tpi", small_picture(1));
    write_file(dir.path() / "a.png", {'o', 'l', 'd'});
    const std::string png = (dir.path() / "a.png").string();
    const ProcessResult exists = convert({"to-png", (dir.path() / "a.tpi").string()});
    // The comparison covers all of standard error, so any additional line fails the test too.
    EXPECT_EQ(exists.err, "triplane-convert: " + png + ": exists; use --force to replace it.\n");
    const ProcessResult version = convert({"--version"});
    EXPECT_EQ(version.out, std::string{TRIPLANE_VERSION} + "\n");
}

// The same folder one file at a time and eight at once: the same files, the same messages,
// in the inputs' order.
TEST(CommandLine, ParallelGivesWhatOneAtATimeGives) {
    TempDir dir;
    const fs::path in = dir.path() / "in";
    fs::create_directories(in);
    // Widths run from 100 to 507, so an output stored under the wrong name would show in the byte
    // comparison. Numbering from 10 to 21 keeps every name at two digits, so alphabetical and
    // numerical order agree.
    for (int i = 0; i < 12; ++i) {
        const Bytes picture = encoded_picture(static_cast<std::uint16_t>(100 + 37 * i), 60,
                                              [i](int x, int y) { return (x * i + y) % 8; });
        // Every third one cut short inside its rows.
        write_file(in / ("p" + std::to_string(10 + i) + ".tpi"),
                   i % 3 == 0 ? Bytes(picture.begin(), picture.end() - 50) : picture);
    }
    fs::create_directories(dir.path() / "serial");
    fs::create_directories(dir.path() / "parallel");
    const ProcessResult serial = convert({"to-png", "-j", "1", in.string(), "-o", (dir.path() / "serial").string()});
    const ProcessResult parallel = convert({"to-png", "-j", "8", in.string(), "-o", (dir.path() / "parallel").string()});
    // The cut pictures, i = 0, 3, 6 and 9, make both runs end with 1.
    EXPECT_EQ(serial.exit_code, 1);
    EXPECT_EQ(parallel.exit_code, 1);
    // Threads may finish in any order, yet the text must match exactly. This also requires that no
    // message names the output folder, which differs between the runs.
    EXPECT_EQ(parallel.err, serial.err);
    const Names written = names_under(dir.path() / "serial");
    // Twelve inputs less the four cut ones; a cut picture leaves no file at all.
    EXPECT_EQ(written.size(), 8u);
    EXPECT_EQ(names_under(dir.path() / "parallel"), written);
    for (const std::string& name : written) {
        EXPECT_EQ(read_file(dir.path() / "parallel" / name), read_file(dir.path() / "serial" / name)) << name;
    }
}

// Root passes every permission check, so there the converter runs as nobody.
std::vector<std::string> as_unprivileged(std::vector<std::string> args) {
    if (::geteuid() != 0) {
        return args;
    }
    // Clearing the groups matters as well, since a supplementary group kept from root could still
    // grant access. The "--" ends setpriv's own options, so those of the converter reach it
    // untouched.
    args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    return args;
}

// Only the output may fail here, so the other permissions are opened up: 0755 lets the
// unprivileged user into the test's folder and 0644 lets it read the picture. The locked folder's
// 0555 allows listing and entering but not creating files.
TEST(NoHalfFile, WhenTheOutputFolderCannotBeWritten) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const fs::path out = dir.path() / "locked";
    fs::create_directories(out);
    write_file(dir.path() / "a.tpi", small_picture(1));
    ::chmod((dir.path() / "a.tpi").c_str(), 0644);
    ::chmod(out.c_str(), 0555);
    const ProcessResult run = run_process(
        {as_unprivileged({triplane_convert_binary(), "to-png", (dir.path() / "a.tpi").string(), "-o",
                          out.string()}),
         {}});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("could not be written: cannot create a temporary file beside it"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::is_empty(out));
}

TEST(NoHalfFile, WhenTheOutputDeviceIsFull) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a device node needs root";
    }
    TempDir dir;
    const fs::path full = dir.path() / "full";
    // On Linux, character device 1, 7 is the one behind /dev/full: every write to it fails with
    // "No space left on device".
    ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    write_file(dir.path() / "a.tpi", small_picture(1));
    const ProcessResult run = convert({"to-png", (dir.path() / "a.tpi").string(), "-o", full.string()});
    EXPECT_EQ(run.exit_code, 1);
    // The target exists and --force is not given, yet the error expected is the failed write and
    // not the refusal to replace a file.
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    // The node must still be a device afterwards: a converter that renamed a finished file over
    // it, or removed it on failure, would fail here. lstat looks at the name itself and follows no
    // link.
    struct stat status {};
    ASSERT_EQ(::lstat(full.c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(names_under(dir.path()), (Names{"a.tpi", "full"}));
}

// Many large pictures written at once; SIGTERM once temporaries exist removes every one of them.
TEST(Signals, AnEndingSignalLeavesNoTemporaryOfAnyThread) {
    TempDir dir;
    const fs::path in = dir.path() / "in";
    const fs::path out = dir.path() / "out";
    fs::create_directories(in);
    fs::create_directories(out);
    // Nearly 32 million pixels each, so that the converter is still writing when the signal
    // arrives. The picture is encoded once and its bytes are reused for all six files.
    const Bytes big = encoded_picture(5280, 6000, [](int x, int y) { return (x * 7 + y * 3 + x / 5) % 8; });
    for (int i = 0; i < 6; ++i) {
        write_file(in / ("p" + std::to_string(i) + ".tpi"), big);
    }
    // One thread for each of the six files, so several temporaries can exist at the same moment.
    ChildProcess child({{triplane_convert_binary(), "to-png", "-j", "6", in.string(), "-o", out.string()}, {}});
    // Counts names with a leading dot, which is how temporaries are told from finished pictures.
    const auto temporaries = [&] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(out)) {
            count += entry.path().filename().string().starts_with(".") ? 1 : 0;
        }
        return count;
    };
    // Two temporaries at once show that more than one file is in progress, so a cleanup that
    // removes just a single one would be caught.
    ASSERT_TRUE(poll_until([&] { return temporaries() >= 2; }));
    child.send_signal(SIGTERM);
    const ProcessResult ended = child.wait();
    // The process must die of the signal itself and not exit with a code, so that its parent can
    // see why it ended.
    EXPECT_EQ(ended.signal, SIGTERM);
    // Finished pictures may remain, as their number depends on timing; only dot names are an
    // error.
    for (const auto& entry : fs::directory_iterator(out)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
}

}  // namespace
}  // namespace triplane::testing
