// The artwork options on loaded pictures: the threshold judges the colour as shown (transparency laid over
// white first, or over black with the negative) in every pixel layout, then negative and mirror; the fast reading and the pixel-by-pixel one agree
// with the ink worked out by hand.
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "pictures/Picture.h"
#include "pictures/drawn/Images.h"
#include "pictures/PictureBoard.h"
#include "tests/support/GridPicture.h"
#include "tests/support/PictureFiles.h"

namespace tessoval {
namespace {

// Colours with the threshold at which each becomes ink: the first N with 299 R + 587 G + 114 B <= 1000 N once
// transparency is laid over white, (v a + 255 (255 - a) + 127) / 255, and with the negative over black,
// (v a + 127) / 255 (where it differs).
struct Sample {
    QRgb colour;
    int inkFrom;
    int negativeInkFrom = -1;
};

const std::vector<Sample>& Samples()
{
    static const std::vector<Sample> samples = {
        {qRgb(0, 0, 0), 0},
        {qRgb(255, 255, 255), 255},
        {qRgb(1, 1, 1), 1},
        {qRgb(127, 127, 127), 127},
        {qRgb(128, 128, 128), 128},
        {qRgb(254, 254, 254), 254},
        {qRgb(255, 0, 0), 77},     // 76.245
        {qRgb(0, 0, 255), 30},     // 29.07
        {qRgb(0, 255, 0), 150},    // 149.685
        {qRgb(10, 20, 30), 19},    // 18.15
        {qRgba(0, 0, 0, 128), 127, 0},    // laid over white: 127, 127, 127; over black 0
        {qRgba(0, 0, 0, 254), 1, 0},      // 1, 1, 1
        {qRgba(0, 0, 0, 0), 255, 0},      // fully transparent: white whatever it stores, or black
        {qRgba(255, 0, 0, 64), 211, 20},  // 255, 191, 191: 210.136; over black 64, 0, 0: 19.136
        // Neither black nor white: rounding, not truncating, and by 127.
        {qRgba(1, 1, 1, 128), 128, 1},       // 32640 / 255 = 128; over black 255 / 255 = 1
        {qRgba(127, 127, 127, 1), 254, 0},   // 65024 / 255 = 254.99; over black 254 / 255 = 0
        {qRgba(100, 100, 100, 200), 133, 78},  // 34152 / 255 = 133.9; over black 20127 / 255 = 78.9
    };
    return samples;
}

bool IsGrey(QRgb colour) { return qRed(colour) == qGreen(colour) && qGreen(colour) == qBlue(colour); }

enum class Layout { Mono, Indexed, Grey, Rgb, Argb };

struct LayoutCase {
    const char* name;
    Layout layout;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

// Which sample each pixel shows: a pattern 70 columns wide, past one 64-column word, different in every row.
int SampleAt(int x, int y, int samples) { return (x * 5 + y * 3 + x / 7) % samples; }

struct Artwork {
    Picture picture;
    std::vector<int> inkFrom;  // per pixel, row by row
    std::vector<int> negativeInkFrom;
    bool alpha = false;
    int width;
    int height;
};

Artwork Make(Layout layout)
{
    std::vector<Sample> samples;
    for (const Sample& sample : Samples()) {
        const bool opaque = qAlpha(sample.colour) == 255;
        if ((layout == Layout::Grey && (!opaque || !IsGrey(sample.colour))) || (layout == Layout::Rgb && !opaque))
            continue;
        samples.push_back(sample);
    }
    if (layout == Layout::Mono)
        samples = {Samples()[4], Samples()[6]};  // grey 128 and red: both become ink, at different thresholds
    const int width = 70;
    const int height = 4;
    const QImage::Format format = layout == Layout::Mono      ? QImage::Format_Mono
                                  : layout == Layout::Indexed ? QImage::Format_Indexed8
                                  : layout == Layout::Grey    ? QImage::Format_Grayscale8
                                  : layout == Layout::Rgb     ? QImage::Format_RGB32
                                                              : QImage::Format_ARGB32;
    QImage image(width, height, format);
    if (layout == Layout::Mono || layout == Layout::Indexed) {
        QList<QRgb> table;
        for (const Sample& sample : samples)
            table.append(sample.colour);
        image.setColorTable(table);
    }
    Artwork artwork{Picture::blank(1, 1), {}, {}, false, width, height};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int index = SampleAt(x, y, static_cast<int>(samples.size()));
            if (layout == Layout::Mono || layout == Layout::Indexed)
                image.setPixel(x, y, static_cast<uint>(index));
            else if (layout == Layout::Grey)
                image.scanLine(y)[x] = static_cast<uchar>(qRed(samples[index].colour));
            else
                reinterpret_cast<QRgb*>(image.scanLine(y))[x] = samples[index].colour;
            artwork.inkFrom.push_back(samples[index].inkFrom);
            const int negative = samples[index].negativeInkFrom;
            artwork.negativeInkFrom.push_back(negative >= 0 ? negative : samples[index].inkFrom);
            artwork.alpha = artwork.alpha || negative >= 0;
        }
    artwork.picture = PictureFromImage(std::move(image));
    return artwork;
}

// The picture as the options make it, worked out from the samples alone.
std::vector<std::string> ByHand(const Artwork& artwork, const ArtworkOptions& options)
{
    std::vector<std::string> rows;
    for (int y = 0; y < artwork.height; ++y) {
        std::string row;
        for (int x = 0; x < artwork.width; ++x) {
            const int source = options.mirror ? artwork.width - 1 - x : x;
            const auto at = static_cast<std::size_t>(y * artwork.width + source);
            const bool ink = options.threshold >= (options.negative ? artwork.negativeInkFrom : artwork.inkFrom)[at];
            row += ink != options.negative ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

class PictureOptions : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PictureOptions, InkIsTheShownColourAtTheThresholdThenNegativeThenMirror)
{
    const Artwork artwork = Make(GetParam().layout);
    ASSERT_EQ(artwork.picture.width(), artwork.width);
    for (int threshold : {0, 1, 18, 19, 20, 29, 30, 76, 77, 78, 126, 127, 128, 132, 133, 149, 150, 210, 211, 253,
                          254, 255})
        for (bool negative : {false, true})
            for (bool mirror : {false, true}) {
                const ArtworkOptions options{static_cast<std::uint8_t>(threshold), negative, mirror};
                const BoardRequest request({7, 2}, OutputFormat::Svg, {}, options);
                BoardRequest plain = request;
                plain.artwork = {};
                StringSink byHand;
                {
                    const testing::GridPicture grid(ByHand(artwork, options));
                    WriteBoardPixelByPixel(grid, plain, byHand);
                }
                StringSink fast;
                WriteBoard(artwork.picture, request, fast);
                StringSink slow;
                WriteBoardPixelByPixel(artwork.picture, request, slow);
                const std::string label = "threshold " + std::to_string(threshold) + (negative ? ", negative" : "") +
                                          (mirror ? ", mirror" : "");
                EXPECT_EQ(fast.str(), byHand.str()) << label;
                // The pixel-by-pixel reading sees the colours as shown, over white.
                if (!(negative && artwork.alpha)) {
                    EXPECT_EQ(slow.str(), byHand.str()) << label;
                }
            }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PictureOptions,
                         ::testing::Values(LayoutCase{"one_bit", Layout::Mono}, LayoutCase{"indexed", Layout::Indexed},
                                           LayoutCase{"grey", Layout::Grey}, LayoutCase{"rgb", Layout::Rgb},
                                           LayoutCase{"argb", Layout::Argb}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(PictureOptions, PixelsARunLengthFileLeavesOutStayBackgroundAtAnyThresholdBelow255)
{
    // Colour 0 black, colour 1 a dark grey that ink takes from threshold 64. Bottom row: two pixels of colour 1,
    // end of line; top row: a delta over two pixels, one pixel of colour 0, end.
    testing::BitmapFile file;
    file.width = 4;
    file.height = 2;
    file.bits = 8;
    file.compression = 1;
    file.palette = {0x000000, 0x404040};
    file.coloursUsed = 2;
    file.pixels = std::string("\x02\x01\x00\x00\x00\x02\x02\x00\x01\x00\x00\x01", 12);
    const std::string bytes = file.bytes();
    const Picture picture = Picture::decode(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), "bmp");
    for (int threshold : {0, 64, 254}) {
        BoardRequest request({1, 1});
        request.artwork.threshold = static_cast<std::uint8_t>(threshold);
        StringSink board;
        WriteBoard(picture, request, board);
        StringSink expected;
        WriteBoardPixelByPixel(testing::GridPicture({"..#.", threshold >= 64 ? "##.." : "...."}), BoardRequest({1, 1}),
                               expected);
        EXPECT_EQ(board.str(), expected.str()) << "threshold " << threshold;
    }
}

}  // namespace
}  // namespace tessoval
