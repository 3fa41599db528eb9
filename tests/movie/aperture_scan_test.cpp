// The aperture scan: dark rows, margins, the crop rules and the scan of a written MP4.
#include "movie/aperture_scan.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "disc/disc_fixture.h"
#include "forge/sd3_writer.h"
#include "movie/movie_conversion.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tessavon::setup {
namespace {

// A packed RGB picture with rows [top, height - bottom) holding content and the rest at `dark`.
Bytes banded_rgb(std::uint32_t width, std::uint32_t height, std::uint32_t top, std::uint32_t bottom,
                 std::uint8_t dark = 0) {
    Bytes rgb(std::size_t{width} * height * 3, dark);
    for (std::uint32_t y = top; y + bottom < height; ++y) rgb[(std::size_t{y} * width + width / 2) * 3 + 1] = 9;
    return rgb;
}

TEST(ApertureScan, MarginIsTheSmallerDarkBand) {
    Bytes rgb = banded_rgb(40, 448, 60, 64);
    EXPECT_EQ(picture_margin(rgb.data(), 120, 40, 448), 60u);
    rgb = banded_rgb(40, 448, 70, 12, 8);  // 8 is still dark
    EXPECT_EQ(picture_margin(rgb.data(), 120, 40, 448), 12u);
    rgb = banded_rgb(40, 448, 0, 64);
    EXPECT_EQ(picture_margin(rgb.data(), 120, 40, 448), 0u);
    rgb = banded_rgb(40, 448, 447, 0);  // only the last row has content
    EXPECT_EQ(picture_margin(rgb.data(), 120, 40, 448), 0u);
    Bytes dark(40 * 448 * 3, 8);
    EXPECT_EQ(picture_margin(dark.data(), 120, 40, 448), std::nullopt);
}

TEST(ApertureScan, MarginIgnoresRowPadding) {
    // Rows of 2 pixels stored 8 bytes apart: the 2 padding bytes are bright but are not part of the row.
    Bytes rgb(8 * 4, 0);
    for (int y = 0; y < 4; ++y) rgb[y * 8 + 6] = rgb[y * 8 + 7] = 255;
    rgb[2 * 8 + 1] = 200;
    EXPECT_EQ(picture_margin(rgb.data(), 8, 2, 4), 1u);
}

TEST(ApertureScan, CropRules) {
    struct Case {
        std::uint32_t margin;
        std::uint32_t height;
        std::uint32_t crop;
    };
    const std::vector<Case> cases = {
        {60, 448, 58},                                  // bands of 60 and 64 rows
        {448, 448, 0},                                  // no picture had content
        {0, 448, 0},                                    // a picture reached the top row
        {2, 448, 0},   {13, 448, 0},                    // 11 is below 448 / 32 = 14
        {16, 448, 14}, {114, 448, 112}, {115, 448, 0},  // 113 is above 448 / 4 = 112
        {120, 448, 0}, {3, 32, 1},      {10, 32, 8},   {11, 32, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(aperture_crop(c.margin, c.height), c.crop) << c.margin << " of " << c.height;
}

// The scan stops at a settled margin, so no smaller margin may give a crop; the first margin past it must.
TEST(ApertureScan, SettledMarginsAreThoseNoLaterPictureCanChange) {
    struct Case {
        std::uint32_t height;
        std::uint32_t last_settled;
    };
    const std::vector<Case> cases = {{448, 15}, {480, 16}, {64, 3}, {32, 2}, {20, 2}, {4, 2}};
    for (const Case& c : cases) {
        for (std::uint32_t margin = 0; margin <= c.height; ++margin) {
            bool settled = aperture_crop_is_settled(margin, c.height);
            EXPECT_EQ(settled, margin <= c.last_settled) << margin << " of " << c.height;
            if (!settled) continue;
            for (std::uint32_t smaller = 0; smaller <= margin; ++smaller) {
                EXPECT_EQ(aperture_crop(smaller, c.height), 0u) << smaller << " of " << c.height;
            }
        }
        if (c.last_settled + 1 < c.height) {
            EXPECT_NE(aperture_crop(c.last_settled + 1, c.height), 0u) << c.height;
        }
    }
}

TEST(ApertureScan, ApertureText) {
    EXPECT_EQ(aperture_text(640, 448, 58), "tessavon-aperture-1\n640 448 0 58 640 332\n");
    EXPECT_EQ(aperture_text(640, 448, 0), "tessavon-aperture-1\n640 448 0 0 640 448\n");
}

class ApertureScanOfMovies : public ::testing::Test {
protected:
    static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }

    std::filesystem::path convert(std::uint32_t band_top, std::uint32_t band_bottom) {
        forge::ForgedMovieDesign design;
        design.scene = {64, 64, 2, band_top, band_bottom};
        design.pictures = 2;
        design.tail_frames = 0;
        design.audio = false;
        convert_movie_source(forge::forge_movie(design).sd3, "m", folder_.path(), "m");
        return folder_.path() / "m.mp4";
    }

    testing::TemporaryFolder folder_;
};

TEST_F(ApertureScanOfMovies, FindsTheBandsOfTheEncodedPictures) {
    std::filesystem::path mp4 = convert(8, 10);
    EXPECT_EQ(scan_aperture(mp4, 64, 64), 6u);
}

TEST_F(ApertureScanOfMovies, AMovieWithoutBandsHasNoCrop) {
    std::filesystem::path mp4 = convert(0, 0);
    EXPECT_EQ(scan_aperture(mp4, 64, 64), 0u);
}

std::uint32_t read_u32be(ByteView bytes, std::uint64_t offset) {
    return std::uint32_t{read_u8(bytes, offset)} << 24 | std::uint32_t{read_u8(bytes, offset + 1)} << 16 |
           std::uint32_t{read_u8(bytes, offset + 2)} << 8 | read_u8(bytes, offset + 3);
}

// The media data of a video-only MP4: length-prefixed H.264 units, one after the other.
std::pair<std::size_t, std::size_t> media_data(const Bytes& file) {
    std::size_t offset = 0;
    while (offset + 8 <= file.size()) {
        std::uint32_t size = read_u32be(file, offset);
        if (fixed_string(file, offset + 4, 4) == "mdat") return {offset + 8, offset + size};
        offset += size;
    }
    return {0, 0};
}

TEST_F(ApertureScanOfMovies, UndecodableMoviesFail) {
    std::filesystem::path mp4 = convert(0, 0);
    Bytes original = read_file(mp4);
    auto [begin, end] = media_data(original);
    ASSERT_LT(begin, end);

    // Zeros are no H.264 at all: the decoder refuses them, at a send or, with its threads still busy, at the drain.
    Bytes zeros = original;
    std::fill(zeros.begin() + static_cast<std::ptrdiff_t>(begin), zeros.begin() + static_cast<std::ptrdiff_t>(end), 0);
    write_file(mp4, zeros);
    std::string message = testing::setup_error_message([&] { scan_aperture(mp4, 64, 64); });
    EXPECT_TRUE(message.rfind("Scan aperture picture: ", 0) == 0 || message.rfind("Drain aperture scan: ", 0) == 0)
        << message;
}

TEST_F(ApertureScanOfMovies, AMissingFileCannotBeOpened) {
    std::string message = testing::setup_error_message([&] { scan_aperture(folder_.path() / "none.mp4", 64, 64); });
    EXPECT_EQ(message.rfind("Open movie aperture scan: ", 0), 0u) << message;
}

}  // namespace
}  // namespace tessavon::setup
