// Pictures loaded for a half-tone: only their grey kept, one byte a pixel, the same darkness as the picture shown.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "pictures/Picture.h"
#include "pictures/PictureDarkness.h"

namespace tessoval {
namespace {

TEST(PictureGrey, OnlyTheGreyIsKeptAndReadsAsThePictureShown)
{
    const struct {
        const char* extension;
        std::string bytes;
    } cases[] = {
        {"ppm", "P3\n3 2\n255\n255 0 0  0 255 0  0 0 255\n10 20 30  200 100 50  255 255 255\n"},
        {"pgm", "P2\n4 1\n255\n0 64 200 255\n"},
        {"pbm", "P1\n5 1\n1 0 1 1 0\n"},
    };
    for (const auto& c : cases) {
        for (const bool negative : {false, true}) {
            PictureLoad grey;
            grey.greyOnly = negative;
            const Picture kept = Picture::decode(c.bytes, c.extension, grey);
            const Picture shown = Picture::decode(c.bytes, c.extension);
            ASSERT_EQ(kept.image().format(), PixelBuffer::Format::Grey8) << c.extension;
            const PictureDarkness fromKept(kept, negative);
            const PictureDarkness fromShown(shown, negative);
            std::vector<std::uint8_t> a(static_cast<std::size_t>(kept.width()));
            std::vector<std::uint8_t> b(a.size());
            for (int y = 0; y < kept.height(); ++y) {
                fromKept.row(y, a.data());
                fromShown.row(y, b.data());
                EXPECT_EQ(a, b) << c.extension << " row " << y << (negative ? " negative" : "");
            }
        }
    }
    // Red is 299 / 1000 of white: darkness 255 - 76.
    PictureLoad grey;
    grey.greyOnly = false;
    std::uint8_t first = 0;
    PictureDarkness(Picture::decode(std::string("P3\n1 1\n255\n255 0 0\n"), "ppm", grey), false).row(0, &first);
    EXPECT_EQ(first, 255 - 76);
}

// The rows a decoder hands over, kept.
class KeptRows final : public GreyRowReceiver {
public:
    void begin(int width, int height) override
    {
        size = {width, height};
        rows.clear();
    }
    void row(const std::uint8_t* grey) override { rows.emplace_back(grey, grey + size.first); }
    void end() override { ended = true; }
    std::pair<int, int> size{0, 0};
    bool ended = false;
    std::vector<std::vector<std::uint8_t>> rows;
};

// A 24-bit Windows bitmap of `width` x `height` pixels, its rows stored bottom up or (a negative height) top down.
std::string Bitmap24(int width, int height, bool topDown, const std::vector<std::uint8_t>& bgr)
{
    const int stride = (width * 3 + 3) / 4 * 4;
    std::string bytes;
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    };
    bytes += "BM";
    put(static_cast<std::uint32_t>(54 + stride * height), 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(width), 4);
    put(static_cast<std::uint32_t>(topDown ? -height : height), 4);
    put(1, 2);
    put(24, 2);
    for (int i = 0; i < 6; ++i)
        put(0, 4);
    for (int r = 0; r < height; ++r) {
        const int y = topDown ? r : height - 1 - r;
        for (int x = 0; x < width * 3; ++x)
            bytes.push_back(static_cast<char>(bgr[static_cast<std::size_t>(y * width * 3 + x)]));
        bytes.append(static_cast<std::size_t>(stride - width * 3), '\0');
    }
    return bytes;
}

TEST(PictureGrey, RowsHandedOverInOrderAreGivenAsTheyComeAndOthersAreKeptWhole)
{
    // The same 5 x 3 colours as a binary pixmap (rows in order), a bitmap stored top down (in order) and one stored
    // bottom up (kept whole): the rows given, or the picture kept, are the grey a picture kept whole holds.
    const int w = 5;
    const int h = 3;
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < w * h * 3; ++i)
        rgb.push_back(static_cast<std::uint8_t>(i * 53 % 256));
    std::vector<std::uint8_t> bgr = rgb;
    for (std::size_t i = 0; i < bgr.size(); i += 3)
        std::swap(bgr[i], bgr[i + 2]);
    const struct {
        const char* name;
        std::string bytes;
        bool given;
    } cases[] = {
        {"rows.ppm", "P6\n5 3\n255\n" + std::string(rgb.begin(), rgb.end()), true},
        {"top-down.bmp", Bitmap24(w, h, true, bgr), true},
        {"bottom-up.bmp", Bitmap24(w, h, false, bgr), false},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tessoval-grey-rows-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const auto& c : cases) {
        const std::string path = (folder / c.name).string();
        std::ofstream(path, std::ios::binary) << c.bytes;
        for (const bool negative : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (negative ? " negative" : ""));
            PictureLoad grey;
            grey.greyOnly = negative;
            const Picture whole = Picture::load(path, grey);
            ASSERT_EQ(whole.width(), w);
            KeptRows kept;
            grey.greyRows = &kept;
            const Picture loaded = Picture::load(path, grey);
            if (c.given) {
                EXPECT_EQ(kept.size, std::make_pair(w, h));
                ASSERT_EQ(kept.rows.size(), static_cast<std::size_t>(h));
                EXPECT_TRUE(kept.ended);
                EXPECT_EQ(loaded.width(), 1);
            } else {
                EXPECT_LT(kept.rows.size(), static_cast<std::size_t>(h));
                EXPECT_FALSE(kept.ended);
                ASSERT_EQ(loaded.width(), w);
                ASSERT_EQ(loaded.height(), h);
            }
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* line = whole.image().constScanLine(y);
                const std::vector<std::uint8_t> expected(line, line + w);
                if (c.given) {
                    EXPECT_EQ(kept.rows[static_cast<std::size_t>(y)], expected) << "row " << y;
                } else {
                    const std::uint8_t* again = loaded.image().constScanLine(y);
                    EXPECT_EQ(std::vector<std::uint8_t>(again, again + w), expected) << "row " << y;
                }
            }
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tessoval
