// Pictures: one picture in many encodings gives one board file; broken and hostile files are refused with
// their message and never become ink.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "pictures/PictureBoard.h"
#include "pictures/Picture.h"
#include "pictures/drawn/Images.h"
#include "io/InOutError.h"
#include "tests/support/BmpEncoder.h"
#include "tests/support/BrokenPictures.h"
#include "tests/support/GridPicture.h"
#include "tests/support/HungOpen.h"
#include "tests/support/Lettering.h"
#include "tests/support/OddBitmaps.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/ReferenceBoard.h"

namespace tessoval {
namespace {

using testing::BmpEncoding;
using testing::EncodeBmp;

std::string BoardOf(const PixelSource& source, ConversionSettings settings)
{
    return testing::ReferenceBoard(source, settings);
}

// The board on the caller's thread alone, checked against the same board made on three worker threads.
std::string BoardOf(const Picture& picture, ConversionSettings settings)
{
    StringSink sink;
    WriteBoard(picture, BoardRequest{settings}, sink);
    StringSink onThreads;
    BoardRequest request{settings};
    request.jobs = 3;
    request.workers = kWorkersAtOnce;
    WriteBoard(picture, request, onThreads);
    EXPECT_TRUE(onThreads.str() == sink.str()) << "the board made on three threads differs";
    return sink.str();
}

QByteArray Bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

class BmpEncodingCase : public ::testing::TestWithParam<BmpEncoding> {};

TEST_P(BmpEncodingCase, GivesTheSameBoardAsThePixelGrid)
{
    const auto rows = testing::LetteringRows();
    const std::string expected = BoardOf(testing::GridPicture(rows), {4, 7});
    Picture picture = Picture::decode(Bytes(EncodeBmp(rows, GetParam())), "bmp");
    ASSERT_EQ(picture.width(), 70);
    ASSERT_EQ(picture.height(), 23);
    EXPECT_EQ(BoardOf(picture, {4, 7}), expected) << "packed reading";
    EXPECT_EQ(BoardOf(static_cast<const PixelSource&>(picture), {4, 7}), expected) << "pixel by pixel";
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, BmpEncodingCase,
    ::testing::Values(BmpEncoding::OneBit, BmpEncoding::OneBitInverted, BmpEncoding::FourBit, BmpEncoding::EightBit,
                      BmpEncoding::RunLength4, BmpEncoding::RunLength8, BmpEncoding::SixteenBitFields,
                      BmpEncoding::TwentyFourBit, BmpEncoding::ThirtyTwoBit, BmpEncoding::TwentyFourBitTopDown,
                      BmpEncoding::CoreHeader),
    [](const ::testing::TestParamInfo<BmpEncoding>& info) { return std::string(testing::Name(info.param)); });

TEST(Picture, OtherLossFreeFormatsGiveTheSameBoard)
{
    const auto rows = testing::LetteringRows();
    const std::string expected = BoardOf(testing::GridPicture(rows), {1, 3});
    QImage image(70, 23, QImage::Format_RGB32);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 70; ++x)
            image.setPixel(x, y, rows[y][x] == '#' ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    for (const char* format : {"png", "ppm", "pgm", "pbm"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, format)) << format;
        EXPECT_EQ(BoardOf(Picture::decode(bytes, format), {1, 3}), expected) << format;
    }
}

TEST(Picture, InkIsExactlyBlackAndOpaque)
{
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    image.setPixel(2, 0, qRgba(1, 0, 0, 255));
    image.setPixel(3, 0, qRgba(0, 0, 1, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "png"));
    Picture picture = Picture::decode(bytes, "png");
    EXPECT_EQ(picture.colour(0, 0), 0u);
    EXPECT_EQ(picture.colour(1, 0), 0xFFFFFFu);
    EXPECT_EQ(picture.colour(2, 0), 0x000001u);
    EXPECT_EQ(picture.colour(3, 0), 0x010000u);
    EXPECT_NE(picture.colour(4, 0), 0u);
    EXPECT_NE(picture.colour(-1, 0), 0u);
    EXPECT_NE(picture.colour(0, 1), 0u);
    EXPECT_EQ(picture.inkWord(0, 0), 0x8000000000000000u);
}

QByteArray Saved(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Four pixels of one row in colours with alpha, 0xAARRGGBB.
QImage FourPixels(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    QImage image(4, 1, QImage::Format_ARGB32);
    const std::uint32_t colours[] = {a, b, c, d};
    for (int x = 0; x < 4; ++x)
        image.setPixel(x, 0, colours[x]);
    return image;
}

// A 32-bit bitmap with an alpha mask (as drawing programs write them) of four pixels, 0xAARRGGBB.
std::string BitmapWithAlpha(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    testing::BitmapFile file;
    file.headerSize = 124;
    file.width = 4;
    file.bits = 32;
    file.compression = 3;
    file.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    for (std::uint32_t colour : {a, b, c, d})
        testing::PutU32(file.pixels, colour);
    return file.bytes();
}

struct Transparent {
    const char* name;
    QByteArray bytes;
    const char* extension;
    std::vector<Colour> shown;  // 0x00BBGGRR, left to right
};

std::vector<Transparent> TransparentPictures()
{
    QImage palette(4, 1, QImage::Format_Indexed8);
    palette.setColorTable({qRgba(0, 0, 0, 255), qRgba(0, 0, 0, 0), qRgba(255, 255, 255, 255)});
    for (int x = 0; x < 4; ++x)
        palette.setPixel(x, 0, x % 3);
    const std::string transparentBlack = testing::EncodeGif({"0101"}, 0x000000, 0xFFFFFF, 0);
    const std::string transparentWhite = testing::EncodeGif({"0101"}, 0x000000, 0xFFFFFF, 1);
    const std::string zeroAlpha = BitmapWithAlpha(0x00000000, 0x00000000, 0x00FFFFFF, 0x00000000);
    const QByteArray gifBlack(transparentBlack.data(), static_cast<qsizetype>(transparentBlack.size()));
    const QByteArray gifWhite(transparentWhite.data(), static_cast<qsizetype>(transparentWhite.size()));
    const std::string bmp = BitmapWithAlpha(0xFF000000, 0x00000000, 0x80000000, 0x00FFFFFF);
    return {
        // Opaque black, transparent black, half-transparent black, transparent white.
        {"PngWithAlpha", Saved(FourPixels(0xFF000000, 0x00000000, 0x80000000, 0x00FFFFFF), "png"), "png",
         {0x000000, 0xFFFFFF, 0x7F7F7F, 0xFFFFFF}},
        {"PngAlmostOpaqueBlack", Saved(FourPixels(0xFE000000, 0x01000000, 0xFF010101, 0xFF000000), "png"), "png",
         {0x010101, 0xFEFEFE, 0x010101, 0x000000}},
        {"PngAlphaZeroEverywhere", Saved(FourPixels(0, 0, 0x00FFFFFF, 0), "png"), "png",
         {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}},
        {"PngPaletteWithATransparentEntry", Saved(palette, "png"), "png", {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000}},
        {"GifTransparentBlack", QByteArray(gifBlack), "gif", {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}},
        {"GifTransparentWhite", QByteArray(gifWhite), "gif", {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF}},
        {"BmpWithAlpha", Bytes(bmp), "bmp", {0x000000, 0xFFFFFF, 0x7F7F7F, 0xFFFFFF}},
        {"BmpAlphaZeroEverywhereIsOpaque", Bytes(zeroAlpha), "bmp", {0x000000, 0x000000, 0xFFFFFF, 0x000000}},
    };
}

class TransparentPicture : public ::testing::TestWithParam<Transparent> {};

// A transparent pixel is laid over white: what the picture area shows is what converts.
TEST_P(TransparentPicture, IsLaidOverWhiteBeforeTheInkTest)
{
    const Transparent& param = GetParam();
    const Picture picture = Picture::decode(param.bytes, param.extension);
    ASSERT_EQ(picture.width(), 4);
    const QImage shown = ShownPart(picture, QRect(-3, -3, 100, 100));
    ASSERT_EQ(shown.size(), QSize(4, 1));
    std::string ink;
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(picture.colour(x, 0), param.shown[static_cast<std::size_t>(x)]) << "column " << x;
        EXPECT_EQ(shown.pixel(x, 0), 0xFF000000u | qRgb(static_cast<int>(param.shown[static_cast<std::size_t>(x)] & 0xFF),
                                                        static_cast<int>((param.shown[static_cast<std::size_t>(x)] >> 8) & 0xFF),
                                                        static_cast<int>(param.shown[static_cast<std::size_t>(x)] >> 16)))
            << "shown, column " << x;
        ink += param.shown[static_cast<std::size_t>(x)] == 0 ? '#' : '.';
    }
    EXPECT_EQ(BoardOf(picture, {1, 1}), BoardOf(testing::GridPicture({ink}), {1, 1}));
    EXPECT_EQ(BoardOf(static_cast<const PixelSource&>(picture), {1, 1}), BoardOf(testing::GridPicture({ink}), {1, 1}));
}

INSTANTIATE_TEST_SUITE_P(Files, TransparentPicture, ::testing::ValuesIn(TransparentPictures()),
                         [](const ::testing::TestParamInfo<Transparent>& info) { return std::string(info.param.name); });

// Run-length files may leave pixels out; with black as colour 0 the decoder would make them ink. Also when
// every colour of the table is black.
class SkippedPixels : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(SkippedPixels, AreBackground)
{
    std::string file = "BM";
    std::string palette;
    testing::PutU32(palette, 0x000000);  // colour 0 black
    testing::PutU32(palette, GetParam());
    // Bottom row: two black pixels, then end of line; top row: a delta over two pixels, one black, end.
    const std::string pixels("\x02\x00\x00\x00\x00\x02\x02\x00\x01\x00\x00\x01", 12);
    const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(palette.size());
    testing::PutU32(file, offset + static_cast<std::uint32_t>(pixels.size()));
    testing::PutU32(file, 0);
    testing::PutU32(file, offset);
    testing::PutU32(file, 40);
    testing::PutU32(file, 4);
    testing::PutU32(file, 2);
    testing::PutU16(file, 1);
    testing::PutU16(file, 8);
    testing::PutU32(file, 1);
    testing::PutU32(file, static_cast<std::uint32_t>(pixels.size()));
    testing::PutU32(file, 0);
    testing::PutU32(file, 0);
    testing::PutU32(file, 2);
    testing::PutU32(file, 0);
    Picture picture = Picture::decode(Bytes(file + palette + pixels), "bmp");
    EXPECT_EQ(BoardOf(picture, {1, 1}), BoardOf(testing::GridPicture({"..#.", "##.."}), {1, 1}));
}

INSTANTIATE_TEST_SUITE_P(ColourOne, SkippedPixels, ::testing::Values(0xFFFFFFu, 0x000000u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& info) {
                             return std::string(info.param == 0 ? "Black" : "White");
                         });

class OddBitmapCase : public ::testing::TestWithParam<testing::OddBitmap> {};

// Odd but valid bitmaps read as a careful decoder reads them, shown as they convert.
TEST_P(OddBitmapCase, GivesItsPictureShownAsItConverts)
{
    const testing::OddBitmap& odd = GetParam();
    const Picture picture = Picture::decode(Bytes(odd.bytes), "bmp");
    ASSERT_EQ(picture.height(), static_cast<int>(odd.rows.size()));
    ASSERT_EQ(picture.width(), static_cast<int>(odd.rows[0].size()));
    const std::string expected = BoardOf(testing::GridPicture(odd.rows), {2, 5});
    EXPECT_EQ(BoardOf(picture, {2, 5}), expected) << "packed reading";
    EXPECT_EQ(BoardOf(static_cast<const PixelSource&>(picture), {2, 5}), expected) << "pixel by pixel";
    const QImage shown = ShownPart(picture, QRect(0, 0, picture.width(), picture.height()));
    std::vector<std::string> shownInk;
    for (int y = 0; y < shown.height(); ++y) {
        shownInk.emplace_back();
        for (int x = 0; x < shown.width(); ++x)
            shownInk.back() += (shown.pixel(x, y) & 0x00FFFFFFu) == 0 ? '#' : '.';
    }
    EXPECT_EQ(shownInk, odd.rows) << "shown";
}

INSTANTIATE_TEST_SUITE_P(Files, OddBitmapCase, ::testing::ValuesIn(testing::OddBitmaps()),
                         [](const ::testing::TestParamInfo<testing::OddBitmap>& info) {
                             return std::string(info.param.name);
                         });

// A run-length file of the largest size that ends at once: every pixel left out, all background, held as one
// bit a pixel.
TEST(Picture, RunLengthFileOfTheLargestSizeThatEndsAtOnceIsBlank)
{
    testing::BitmapFile file;
    file.width = 32767;
    file.height = 32767;
    file.bits = 8;
    file.compression = 1;
    file.palette = {0x000000, 0xFFFFFF};
    file.coloursUsed = 2;
    file.pixels = testing::Raw({0, 1});
    const Picture picture = Picture::decode(Bytes(file.bytes()), "bmp");
    EXPECT_EQ(ShownImage(picture).format(), QImage::Format_Mono);
    StringSink sink;
    EXPECT_EQ(WriteBoard(picture, BoardRequest{{1, 1}}, sink).tracks, 0u);
}

using testing::Broken;
using testing::BrokenFiles;

class BrokenPicture : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenPicture, IsRefusedWithItsMessage)
{
    const Broken& broken = GetParam();
    try {
        Picture::decode(Bytes(broken.bytes), broken.extension);
        FAIL() << "decoded";
    } catch (const PictureError& error) {
        EXPECT_STREQ(error.what(), broken.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenPicture, ::testing::ValuesIn(BrokenFiles()),
                         [](const ::testing::TestParamInfo<Broken>& info) { return std::string(info.param.name); });

class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() / ("tessoval-picture-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string path(const char* name) const { return (folder_ / name).string(); }
    std::filesystem::path folder_;
};

TEST_F(PictureFiles, LoadPicksTheKindByExtensionInAnyLetterCase)
{
    std::ofstream(path("Logo.BMP"), std::ios::binary) << EncodeBmp({"#.", ".#"}, BmpEncoding::OneBit);
    EXPECT_EQ(Picture::load(path("Logo.BMP")).width(), 2);
    EXPECT_EQ(Picture::load(path("Logo.BMP")).kind(), Picture::Kind::Bitmap);
}

TEST_F(PictureFiles, FileFailuresGiveTheStandardTexts)
{
    std::filesystem::create_directory(path("folder.bmp"));
    auto messageOf = [](const std::string& file) -> std::string {
        try {
            Picture::load(file);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "loaded";
    };
    EXPECT_EQ(messageOf(path("missing.bmp")), "File not found");
    EXPECT_EQ(messageOf(path("folder.bmp")), "File access denied");
    EXPECT_EQ(messageOf(path("no-extension")), "Unknown picture file extension (.)");
}

// A FIFO, device or folder named like a picture is refused at once, never waited on.
TEST_F(PictureFiles, OnlyRegularFilesAreRead)
{
    testing::HungOpenWatch fifo(path("pipe.bmp"));
    ASSERT_TRUE(fifo.made());
    std::filesystem::create_symlink("/dev/zero", path("zero.png"));
    std::filesystem::create_directory(path("folder.gif"));
    for (const char* name : {"pipe.bmp", "zero.png", "folder.gif"}) {
        try {
            Picture::load(path(name));
            ADD_FAILURE() << name << " loaded";
        } catch (const InOutError& error) {
            EXPECT_STREQ(error.what(), "File access denied") << name;
        }
    }
    EXPECT_FALSE(fifo.hung());
}

TEST_F(PictureFiles, AnIconIsShownButCannotBeRead)
{
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::black);
    ASSERT_TRUE(icon.save(QString::fromStdString(path("mark.ico")), "ico"));
    Picture picture = Picture::load(path("mark.ico"));
    EXPECT_EQ(picture.kind(), Picture::Kind::Icon);
    EXPECT_EQ(picture.width(), 16);
    StringSink sink;
    int progress = -1;
    try {
        WriteBoard(picture, BoardRequest{{1, 1}}, sink, [&](int p) { progress = p; });
        FAIL() << "an icon was read";
    } catch (const PictureError& error) {
        EXPECT_STREQ(error.what(), "Can only modify an image if it contains a bitmap");
    }
    // The header is written, no track.
    EXPECT_EQ(sink.str().find("CT\r\n"), std::string::npos);
    EXPECT_TRUE(sink.str().starts_with("PCB FILE 4\r\n"));
    EXPECT_EQ(progress, 0);
}

}  // namespace
}  // namespace tessoval
