// A picture's pixels and Qt's images: the desktop sees the rows a decoder filled without a copy, and a QImage
// becomes a picture in one of the formats pictures are kept in, with the same colours.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <optional>
#include <string>
#include <vector>

#include "pictures/Picture.h"
#include "pictures/drawn/Images.h"
#include "tests/support/BmpEncoder.h"
#include "tests/support/PictureFiles.h"

namespace tessoval {
namespace {

using testing::BmpEncoding;

// A picture whose pixels differ from each other, in each layout a decoder keeps.
struct ShownCase {
    const char* name;
    std::string file;
    const char* extension;
    QImage::Format format;
};

std::string Netpbm(const std::string& magic, const std::string& samples)
{
    return magic + "\n3 2\n255\n" + samples;
}

// Three colours, eight bits a pixel.
std::string ThreeColours()
{
    testing::BitmapFile file;
    file.width = 3;
    file.height = 2;
    file.bits = 8;
    file.palette = {0xFFFFFF, 0x000000, 0xFF0000};
    file.pixels = std::string("\x00\x01\x02\x00\x02\x01\x00\x00", 8);
    return file.bytes();
}

std::vector<ShownCase> ShownCases()
{
    const std::vector<std::string> rows = {"#..#.", ".##..", "#...#"};
    return {
        {"one_bit", testing::EncodeBmp(rows, BmpEncoding::OneBit), "bmp", QImage::Format_Mono},
        {"indexed", ThreeColours(), "bmp", QImage::Format_Indexed8},
        {"grey", Netpbm("P5", std::string("\x00\x40\x80\xC0\xFF\x10", 6)), "pgm", QImage::Format_Grayscale8},
        {"colour", Netpbm("P6", std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0\xD0\xE0\xF0\x00\x01\x02", 18)),
         "ppm", QImage::Format_RGB32},
    };
}

class ShownImageCase : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownImageCase, SharesThePicturesRowsAndReadsItsColours)
{
    const ShownCase& test = GetParam();
    std::optional<Picture> picture = Picture::decode(test.file, test.extension);
    const PixelBuffer& pixels = picture->image();
    QImage image = ShownImage(*picture);
    EXPECT_EQ(image.format(), test.format);
    ASSERT_EQ(image.width(), pixels.width());
    ASSERT_EQ(image.height(), pixels.height());
    EXPECT_EQ(image.constBits(), pixels.constBits());
    EXPECT_EQ(image.bytesPerLine(), pixels.bytesPerLine());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            EXPECT_EQ(image.pixel(x, y), pixels.pixel(x, y)) << x << ", " << y;
    // The view holds the rows after the picture has gone; writing to it writes to a copy.
    const QImage before = image.copy();
    picture.reset();
    EXPECT_EQ(image, before);
    const Picture again = Picture::decode(test.file, test.extension);
    QImage written = ShownImage(again);
    written.setPixel(0, 0, written.pixel(0, 0) == before.pixel(1, 0) ? 0u : 1u);
    EXPECT_NE(written.constBits(), again.image().constBits());
    EXPECT_EQ(ShownImage(again), before);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShownImageCase, ::testing::ValuesIn(ShownCases()),
                         [](const ::testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

// A QImage drawn in code, in the format given.
QImage Drawn(QImage::Format format)
{
    QImage image(7, 3, QImage::Format_ARGB32);
    image.fill(Qt::white);
    image.setPixel(1, 1, qRgb(0, 0, 0));
    image.setPixel(3, 0, qRgba(200, 100, 50, 128));
    image.setPixel(6, 2, qRgb(10, 20, 30));
    return image.convertToFormat(format);
}

struct FromImageCase {
    const char* name;
    QImage::Format given;
    QImage::Format kept;
    bool shared;  // kept as it is, without a copy of the rows
};

class PictureFromImageCase : public ::testing::TestWithParam<FromImageCase> {};

TEST_P(PictureFromImageCase, KeepsTheColoursInAFormatPicturesAreKeptIn)
{
    const FromImageCase& test = GetParam();
    const QImage image = Drawn(test.given);
    const Picture picture = PictureFromImage(image);
    const QImage shown = ShownImage(picture);
    EXPECT_EQ(shown.format(), test.kept);
    EXPECT_EQ(shown, image.convertToFormat(test.kept));
    EXPECT_EQ(picture.image().constBits() == image.constBits(), test.shared);
    EXPECT_EQ(picture.colour(1, 1), 0u);
    EXPECT_EQ(picture.colour(0, 0), 0xFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PictureFromImageCase,
    ::testing::Values(FromImageCase{"mono", QImage::Format_Mono, QImage::Format_Mono, true},
                      FromImageCase{"mono_lsb", QImage::Format_MonoLSB, QImage::Format_Mono, false},
                      FromImageCase{"indexed", QImage::Format_Indexed8, QImage::Format_Indexed8, true},
                      FromImageCase{"grey", QImage::Format_Grayscale8, QImage::Format_Grayscale8, true},
                      FromImageCase{"rgb32", QImage::Format_RGB32, QImage::Format_RGB32, true},
                      FromImageCase{"rgb888", QImage::Format_RGB888, QImage::Format_RGB888, true},
                      FromImageCase{"argb32", QImage::Format_ARGB32, QImage::Format_ARGB32, true},
                      FromImageCase{"premultiplied", QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32, false},
                      FromImageCase{"rgb16", QImage::Format_RGB16, QImage::Format_RGB32, false}),
    [](const ::testing::TestParamInfo<FromImageCase>& info) { return std::string(info.param.name); });

TEST(PictureImages, OneTableEntryAPixelCanHoldAndTheKeyOfTheRows)
{
    // A one-bit image with a single colour: the index the pixels can hold past the table is white.
    QImage image(9, 2, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0)});
    image.fill(0);
    const Picture picture = PictureFromImage(image);
    EXPECT_EQ(ShownImage(picture).colorTable(), (QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
    // Copies of a picture share their rows and their key; another picture has another.
    const Picture copy = picture;
    EXPECT_EQ(copy.image().key(), picture.image().key());
    EXPECT_FALSE(picture.image().isDetached());
    EXPECT_NE(PictureFromImage(image).image().key(), picture.image().key());
    // An empty picture shows a null image.
    EXPECT_TRUE(ShownImage(Picture::blank(0, 0)).isNull());
    // The part shown is clipped to the picture, opaque.
    const QImage part = ShownPart(picture, QRect(-2, -2, 4, 3));
    EXPECT_EQ(part.size(), QSize(2, 1));
    EXPECT_EQ(part.format(), QImage::Format_RGB32);
    EXPECT_EQ(part.pixel(1, 0), qRgb(0, 0, 0));
}

}  // namespace
}  // namespace tessoval
