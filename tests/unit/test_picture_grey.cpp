// Pictures loaded for a half-tone: only their grey kept, one byte a pixel, the same darkness as the picture shown.
#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace tessoval
