// The desktop's view of an installed triplane: the thumbnailer run as a file manager runs it,
// the desktop entry and its action run as a launcher runs them, and the picture type known by
// the shared MIME database.

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "installed_files.hpp"
#include "platform/video_modes.hpp"
#include "support/picture_file.hpp"
#include "support/png_reader.hpp"

namespace triplane::testing {
namespace {

namespace fs = std::filesystem;

const fs::path thumbnailer_file = installed("share/thumbnailers/triplane.thumbnailer");
const fs::path desktop_file = installed("share/applications/triplane.desktop");
const fs::path test_card = fs::path{TRIPLANE_EXAMPLES_DIR} / "testcard.tpi";
constexpr const char* picture_type = "image/x-triplane";

// The colour the colour display shows for a plane value 0 to 7.
std::array<std::uint8_t, 3> colour_of(int value) {
    const platform::Rgb8 c = platform::standard_palette[static_cast<std::size_t>(8 + value)];
    return {c.red, c.green, c.blue};
}

// What a file manager does: the thumbnailer's Exec line with the size, the picture and the
// PNG to write substituted, run without a terminal.
ProcessResult make_thumbnail(const fs::path& picture, const fs::path& png, int size) {
    const std::optional<std::string> exec = entry_value(thumbnailer_file, "Thumbnailer Entry", "Exec");
    EXPECT_TRUE(exec.has_value()) << thumbnailer_file << " has no Exec line";
    return run_installed(expand_exec(exec.value_or(""), {{"%s", std::to_string(size)},
                                                          {"%i", picture.string()},
                                                          {"%o", png.string()}}));
}

// The colour screen in eight bars of 80 pixels, values 0 to 7 in its top half and 7 to 0 in its
// bottom one, so every pixel of the thumbnail inside a bar has that bar's colour alone. The
// picture is larger than the screen; what the screen cuts off is magenta, which the thumbnail
// of the screen must not show.
constexpr int bars_width = 720;
constexpr int bars_height = 400;
int bar_value(int x, int y) {
    if (x >= 640 || y >= 350) {
        return 5;
    }
    return y < 175 ? x / 80 : 7 - x / 80;
}

class Thumbnailer : public ::testing::TestWithParam<int> {};

TEST_P(Thumbnailer, ShowsTheScreenAtTheSizeAskedInTheMonitorsShape) {
    const int size = GetParam();
    TempDir dir;
    const fs::path picture = dir.path() / "eight bars.tpi";  // file managers pass any name
    write_file(picture, encoded_picture(bars_width, bars_height, bar_value));
    const fs::path png = dir.path() / "thumbnail.png";

    const ProcessResult result = make_thumbnail(picture, png, size);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const std::optional<PngPixels> pixels = read_png(png);
    ASSERT_TRUE(pixels.has_value());
    ASSERT_EQ(pixels->width, static_cast<std::uint32_t>(size));
    ASSERT_EQ(pixels->height, static_cast<std::uint32_t>(size * 3 / 4));

    // Away from the bars' edges by more than one source pixel's reach.
    const std::uint32_t bar_width = pixels->width / 8;
    const std::uint32_t half = pixels->height / 2;
    for (std::uint32_t y = 0; y < pixels->height; ++y) {
        if (y + 1 >= half && y <= half) {
            continue;
        }
        for (std::uint32_t x = 0; x < pixels->width; ++x) {
            const std::uint32_t in_bar = x % bar_width;
            if (in_bar == 0 || in_bar + 1 == bar_width) {
                continue;
            }
            const int value = bar_value(static_cast<int>(x / bar_width * 80), y < half ? 0 : 349);
            ASSERT_EQ(pixels->at(x, y), colour_of(value))
                << "at " << x << "," << y;
        }
    }
}

TEST_P(Thumbnailer, OfTheTestCardHoldsItsColoursAndLines) {
    const int size = GetParam();
    TempDir dir;
    // GNOME's file manager hands its thumbnailers the file under this name, without extension.
    const fs::path picture = dir.path() / "gnome-desktop-file-to-thumbnail";
    fs::copy_file(test_card, picture);
    const fs::path png = dir.path() / "testcard.png";
    const ProcessResult result = make_thumbnail(picture, png, size);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const std::optional<PngPixels> pixels = read_png(png);
    ASSERT_TRUE(pixels.has_value());
    EXPECT_EQ(pixels->width, static_cast<std::uint32_t>(size));
    EXPECT_EQ(pixels->height, static_cast<std::uint32_t>(size * 3 / 4));
    std::set<std::array<std::uint8_t, 3>> colours;
    for (std::uint32_t y = 0; y < pixels->height; ++y) {
        for (std::uint32_t x = 0; x < pixels->width; ++x) {
            colours.insert(pixels->at(x, y));
        }
    }
    // The eight bars' colours, and the blends of lines and letters reduced by area.
    for (int value = 0; value < 8; ++value) {
        EXPECT_TRUE(colours.contains(colour_of(value))) << value;
    }
    EXPECT_GT(colours.size(), 20U);
}

INSTANTIATE_TEST_SUITE_P(FileManagerSizes, Thumbnailer, ::testing::Values(128, 256));

TEST(Thumbnailer, GivesNoThumbnailOfAFileTheViewerCannotShow) {
    TempDir dir;
    const Bytes sound = encoded_picture(bars_width, bars_height, bar_value);
    const std::vector<std::pair<std::string, Bytes>> files{
        {"ends inside the rows.tpi", Bytes(sound.begin(), sound.begin() + 2000)},
        {"header only.tpi", Bytes(sound.begin(), sound.begin() + 522)},
        {"not a picture.tpi", Bytes{'G', 'I', 'F', '8', '9', 'a'}},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const fs::path picture = dir.path() / name;
        write_file(picture, bytes);
        const fs::path png = dir.path() / "thumbnail.png";
        const ProcessResult result = make_thumbnail(picture, png, 128);
        EXPECT_NE(result.exit_code, 0);
        EXPECT_FALSE(fs::exists(png));
    }
    const ProcessResult missing = make_thumbnail(dir.path() / "gone.tpi", dir.path() / "gone.png", 128);
    EXPECT_NE(missing.exit_code, 0);
    EXPECT_FALSE(fs::exists(dir.path() / "gone.png"));
    // Nothing else was left behind either.
    EXPECT_EQ(std::distance(fs::directory_iterator{dir.path()}, fs::directory_iterator{}),
              static_cast<std::ptrdiff_t>(files.size()));
}

TEST(Thumbnailer, OfAnEmptyFileIsTheBlackScreenTheViewerShowsForIt) {
    TempDir dir;
    const fs::path picture = dir.path() / "empty.tpi";
    write_file(picture, {});
    const fs::path png = dir.path() / "thumbnail.png";
    const ProcessResult result = make_thumbnail(picture, png, 128);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const std::optional<PngPixels> pixels = read_png(png);
    ASSERT_TRUE(pixels.has_value());
    EXPECT_EQ(pixels->width, 128U);
    EXPECT_EQ(pixels->rgb, std::vector<std::uint8_t>(pixels->rgb.size(), 0));
}

TEST(DesktopEntry, IsValid) {
    const ProcessResult result = run_installed({"desktop-file-validate", desktop_file.string()});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out + result.err, "");
}

struct Launch {
    const char* group;
    std::uint32_t screen_height;
};

TEST(DesktopEntry, OpensThePictureOnTheColourDisplayAndItsActionOnTheMonochromeOne) {
    for (const Launch launch : {Launch{"Desktop Entry", 350}, Launch{"Desktop Action monochrome", 200}}) {
        SCOPED_TRACE(launch.group);
        const std::optional<std::string> exec = entry_value(desktop_file, launch.group, "Exec");
        ASSERT_TRUE(exec.has_value());
        TempDir dir;
        const fs::path snapshot = dir.path() / "screen.png";
        const ProcessResult result =
            run_installed(expand_exec(*exec, {{"%f", test_card.string()}}),
                          {{"TRIPLANE_OUTPUT", "headless"}, {"TRIPLANE_SNAPSHOT", snapshot.string()}});
        ASSERT_EQ(result.exit_code, 0) << *exec;
        const std::optional<PngPixels> screen = read_png(snapshot);
        ASSERT_TRUE(screen.has_value());
        EXPECT_EQ(screen->width, 640U);
        EXPECT_EQ(screen->height, launch.screen_height);
    }
}

TEST(PictureType, IsKnownByItsExtensionAndHandledByTheViewerAndTheThumbnailer) {
    TempDir dir;
    // The database is built in a copy, so the installed prefix stays as installed.
    const fs::path share = dir.path() / "share";
    fs::create_directories(share / "mime");
    fs::copy(installed("share/mime/packages"), share / "mime/packages");
    const ProcessResult update = run_installed({"update-mime-database", (share / "mime").string()});
    ASSERT_EQ(update.exit_code, 0) << update.err;

    fs::copy_file(test_card, dir.path() / "testcard.tpi");
    fs::copy_file(test_card, dir.path() / "LOUD.TPI");
    for (const char* name : {"testcard.tpi", "LOUD.TPI"}) {
        SCOPED_TRACE(name);
        const ProcessResult query = run_installed(
            {"xdg-mime", "query", "filetype", (dir.path() / name).string()},
            {{"XDG_DATA_DIRS", share.string() + ":/usr/share"}, {"XDG_CURRENT_DESKTOP", ""}});
        EXPECT_EQ(query.exit_code, 0) << query.err;
        EXPECT_EQ(query.out, std::string{picture_type} + "\n");
    }
    EXPECT_EQ(entry_value(desktop_file, "Desktop Entry", "MimeType"), std::string{picture_type} + ";");
    EXPECT_EQ(entry_value(thumbnailer_file, "Thumbnailer Entry", "MimeType"),
              std::string{picture_type} + ";");
}

}  // namespace
}  // namespace triplane::testing
