// Cutting a picture to its ink's box.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "shapes/Crop.h"

namespace tessoval {
namespace {

struct Grid {
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::vector<std::vector<bool>> ink;
    std::int32_t width() const { return w; }
    std::int32_t height() const { return h; }
    std::uint64_t inkWord(int row, int word) const
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 64; ++i)
            if (const int column = word * 64 + i; column < w && ink[row][column])
                bits |= (std::uint64_t{1} << 63) >> i;
        return bits;
    }
};

// Random specks in pictures up to 200 columns wide, so boxes start and end at every offset within a word.
TEST(Crop, TheBoxHoldsEveryInkPixelAndItsWordsAreThePicturesOwn)
{
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        Grid picture;
        picture.w = 1 + static_cast<std::int32_t>(random() % 200);
        picture.h = 1 + static_cast<std::int32_t>(random() % 20);
        picture.ink.assign(picture.h, std::vector<bool>(picture.w, false));
        const int specks = static_cast<int>(random() % 5);
        for (int i = 0; i < specks; ++i)
            picture.ink[random() % picture.h][random() % picture.w] = true;
        const InkBox box = FindInkBox(picture);
        bool any = false;
        for (std::int32_t r = 0; r < picture.h; ++r)
            for (std::int32_t c = 0; c < picture.w; ++c)
                if (picture.ink[r][c]) {
                    any = true;
                    ASSERT_TRUE(r >= box.top && r < box.top + box.height && c >= box.left && c < box.left + box.width);
                }
        if (!any) {
            EXPECT_EQ(box, InkBox{});
            continue;
        }
        const CroppedWords<Grid> cropped(picture, box);
        bool leftInk = false, rightInk = false, topInk = false, bottomInk = false;
        for (std::int32_t r = 0; r < box.height; ++r)
            for (int k = 0; k < (box.width + 63) / 64; ++k) {
                const std::uint64_t bits = cropped.inkWord(r, k);
                for (int i = 0; i < 64; ++i) {
                    const std::int32_t c = k * 64 + i;
                    const bool bit = (bits >> (63 - i)) & 1;
                    ASSERT_EQ(bit, c < box.width && picture.ink[box.top + r][box.left + c]) << round;
                    leftInk |= bit && c == 0;
                    rightInk |= bit && c == box.width - 1;
                    topInk |= bit && r == 0;
                    bottomInk |= bit && r == box.height - 1;
                }
            }
        EXPECT_TRUE(leftInk && rightInk && topInk && bottomInk) << "the box is the smallest";
    }
}

}  // namespace
}  // namespace tessoval
