// The rules of each picture kind, each on the file that once broke it: data that is not in the file is never
// ink, a colour index past its table is white, a 16-bit transparent colour is matched at 16 bits, JPEG turned
// upright, SVG drawn at its size, netpbm on netpbm's rules, and the negative's transparency.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "io/InOutError.h"
#include "pictures/BitmapReader.h"
#include "pictures/Picture.h"
#include "pictures/drawn/Images.h"
#include "pictures/PictureBoard.h"
#include "pictures/Readers.h"
#include "tests/support/BmpEncoder.h"
#include "tests/support/GridPicture.h"
#include "tests/support/HungOpen.h"
#include "tests/support/PictureEncoders.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TestFolder.h"

namespace tessoval {
namespace {

QByteArray Bytes(const std::string& bytes) { return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// The picture's ink as rows of '#' and '.', at a rule.
std::vector<std::string> InkRows(const Picture& picture, InkRule rule = {})
{
    const PictureInk ink(picture, rule);
    std::vector<std::string> rows;
    for (int y = 0; y < picture.height(); ++y) {
        std::string row;
        for (int x = 0; x < picture.width(); ++x)
            row += (ink.inkWord(y, x / 64) >> (63 - x % 64)) & 1 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

std::string ConverterMessage(const std::string& bytes, const std::string& extension)
{
    try {
        PictureLoad how;
        how.inkOnly = InkRule{};
        Picture::decode(Bytes(bytes), extension, how);
    } catch (const PictureError& error) {
        return error.converterText();
    }
    return "read";
}

// A GIF of a black square on white, 16 x 16, its pixels in display order.
testing::GifFile Square()
{
    testing::GifFile file;
    file.width = 16;
    file.height = 16;
    file.globalTable = {0xFFFFFF, 0x000000};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            file.pixels.push_back(x >= 4 && x < 12 && y >= 4 && y < 12 ? 1 : 0);
    return file;
}

TEST(GifRules, ACutShortOrTablelessGifIsRefusedNeverPadded)
{
    const std::string whole = testing::EncodeGif(Square());
    ASSERT_EQ(InkRows(Picture::decode(Bytes(whole), "gif"))[5], "....########....");
    // Cut short anywhere in its data (an interrupted download), and its data stopping early in a whole file.
    for (std::size_t keep : {whole.size() / 3, whole.size() / 2, whole.size() - 4})
        EXPECT_EQ(ConverterMessage(whole.substr(0, keep), "gif"), "GIF image is not valid") << keep;
    std::string early = whole;
    const std::size_t data = whole.find(',') + 10 + 1;  // the first data sub-block's length
    early[data] = 3;
    early.resize(data + 4);
    early += std::string("\0;", 2);
    EXPECT_EQ(ConverterMessage(early, "gif"), "GIF image is not valid");
    testing::GifFile tableless = Square();
    tableless.globalTable.clear();
    EXPECT_EQ(ConverterMessage(testing::EncodeGif(tableless), "gif"), "GIF image is not valid");
}

TEST(GifRules, AnIndexPastTheTableIsWhiteAndTheTransparentIndexBackground)
{
    testing::GifFile file = Square();
    file.globalTable = {0xFFFFFF, 0x000000};
    file.pixels[0] = 3;  // past a table of two... which the file pads to two: index 3 is outside
    file.pixels[1] = 7;
    const Picture picture = Picture::decode(Bytes(testing::EncodeGif(file)), "gif");
    EXPECT_EQ(picture.colour(0, 0), 0xFFFFFFu);
    EXPECT_EQ(picture.colour(1, 0), 0xFFFFFFu);
    file.transparentIndex = 1;
    const Picture clear = Picture::decode(Bytes(testing::EncodeGif(file)), "gif");
    EXPECT_EQ(InkRows(clear, InkRule(255))[5], "################");  // at threshold 255 all is ink
    EXPECT_EQ(InkRows(clear)[5], "................");
}

// A frame smaller than its screen is laid on white, and its indices past the table are white as a whole
// screen's are: opaque white, not transparent (which the negative would lay over black).
TEST(GifRules, AnIndexPastTheTableIsWhiteInAFrameSmallerThanItsScreen)
{
    struct Case {
        const char* name;
        int screen;  // the screen's side; the frame is 8 x 8 at (4, 4)
        int left;
    };
    for (const Case& c : {Case{"covering", 8, 0}, Case{"inside", 16, 4}, Case{"at_the_edge", 12, 4}}) {
        testing::GifFile file;
        file.width = 8;
        file.height = 8;
        file.screenWidth = c.screen;
        file.screenHeight = c.screen;
        file.left = c.left;
        file.top = c.left;
        file.globalTable = {0xFFFFFF, 0x000000};
        file.pixels.assign(64, 0);
        file.pixels[0] = 3;  // past the table of two
        file.pixels[1] = 7;
        file.pixels[2] = 1;
        file.pixels[9] = 255;
        const Picture picture = Picture::decode(Bytes(testing::EncodeGif(file)), "gif");
        ASSERT_EQ(picture.width(), c.screen) << c.name;
        const int x = c.left;
        const int y = c.left;
        EXPECT_EQ(picture.colour(x, y), 0xFFFFFFu) << c.name;
        EXPECT_EQ(picture.colour(x + 1, y), 0xFFFFFFu) << c.name;
        EXPECT_EQ(picture.colour(x + 2, y), 0u) << c.name;
        EXPECT_EQ(picture.colour(x + 1, y + 1), 0xFFFFFFu) << c.name;
        const std::string row = InkRows(picture)[static_cast<std::size_t>(y)];
        const std::string negative = InkRows(picture, InkRule(128, true))[static_cast<std::size_t>(y)];
        std::string expected(static_cast<std::size_t>(c.screen), '.');
        expected[static_cast<std::size_t>(x + 2)] = '#';
        EXPECT_EQ(row, expected) << c.name;
        // The negative lays transparency over black: none here, so its ink rule sees the same dark pixels.
        EXPECT_EQ(negative, expected) << c.name;
        EXPECT_EQ(InkRows(picture, InkRule(128, true))[static_cast<std::size_t>(y + 1)], std::string(static_cast<std::size_t>(c.screen), '.'))
            << c.name;
    }
}

TEST(GifRules, AGifAsWideAsABoardIsRead)
{
    testing::GifFile file;
    file.width = 20000;
    file.height = 2;
    file.globalTable = {0x000000, 0xFFFFFF};
    file.pixels.assign(40000, 1);
    file.pixels[19999] = 0;
    const Picture picture = Picture::decode(Bytes(testing::EncodeGif(file)), "gif");
    EXPECT_EQ(picture.width(), 20000);
    EXPECT_EQ(picture.colour(19999, 0), 0u);
    EXPECT_EQ(picture.colour(19998, 0), 0xFFFFFFu);
}

testing::PngFile Palette(std::vector<png_color> palette, std::string pixels, int width)
{
    testing::PngFile file;
    file.colourType = PNG_COLOR_TYPE_PALETTE;
    file.width = width;
    file.height = 1;
    file.palette = std::move(palette);
    file.rows = {std::move(pixels)};
    return file;
}

TEST(PngRules, AnIndexPastThePaletteIsWhiteNotColourZero)
{
    const std::string bytes = testing::EncodePng(Palette({{0, 0, 0}, {255, 255, 255}}, std::string("\0\1\5\xFF", 4), 4));
    const Picture picture = Picture::decode(Bytes(bytes), "png");
    EXPECT_EQ(InkRows(picture), std::vector<std::string>{"#..."});
    EXPECT_EQ(InkRows(picture, InkRule(254)), std::vector<std::string>{"#..."});
}

TEST(PngRules, ASixteenBitTransparentColourIsMatchedAtSixteenBits)
{
    // Two pixels a sixteenth of a bit apart at eight bits, 1/65535 and 0; the transparent colour is 0.
    struct Case {
        const char* name;
        int colourType;
        std::string row;
        png_color_16 transparent;
    };
    const Case cases[] = {
        {"rgb", PNG_COLOR_TYPE_RGB, std::string("\0\0\0\0\0\1\0\0\0\0\0\0", 12), png_color_16{0, 0, 0, 0, 0}},
        {"grey", PNG_COLOR_TYPE_GRAY, std::string("\0\1\0\0", 4), png_color_16{0, 0, 0, 0, 0}},
        // Matched at 8 bits, 0x0101 would be 0x0100 too.
        {"grey_high_byte", PNG_COLOR_TYPE_GRAY, std::string("\x01\x00\x01\x01", 4), png_color_16{0, 0, 0, 0, 0x0101}},
    };
    for (const Case& c : cases) {
        testing::PngFile file;
        file.colourType = c.colourType;
        file.depth = 16;
        file.width = 2;
        file.height = 1;
        file.rows = {c.row};
        file.transparent = c.transparent;
        const Picture picture = Picture::decode(Bytes(testing::EncodePng(file)), "png");
        EXPECT_EQ(InkRows(picture, InkRule(1)), std::vector<std::string>{"#."}) << c.name;
        EXPECT_EQ(picture.colour(1, 0), 0xFFFFFFu) << c.name;  // transparent over white
    }
}

TEST(PngRules, ACutShortOrCorruptPngIsRefused)
{
    testing::PngFile file = Palette({{0, 0, 0}, {255, 255, 255}}, std::string(64, '\0'), 64);
    file.height = 64;
    file.rows.assign(64, std::string(64, '\0'));
    const std::string whole = testing::EncodePng(file);
    ASSERT_EQ(InkRows(Picture::decode(Bytes(whole), "png"))[63], std::string(64, '#'));
    const std::size_t data = whole.find("IDAT");
    for (std::size_t keep : {data + 10, whole.size() - 20})
        EXPECT_EQ(ConverterMessage(whole.substr(0, keep), "png"), "PNG image is not valid") << keep;
    std::string corrupt = whole;
    corrupt[data + 8] = static_cast<char>(corrupt[data + 8] ^ 0x55);
    EXPECT_EQ(ConverterMessage(corrupt, "png"), "PNG image is not valid");
}

TEST(PngRules, TransparencyBlendsOverWhiteAndWithTheNegativeOverBlack)
{
    // A white logo on a transparent ground, as light artwork comes: the negative inks the logo, not the ground.
    testing::PngFile file;
    file.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    file.width = 3;
    file.height = 1;
    file.rows = {std::string("\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\0", 12)};
    const Picture picture = Picture::decode(Bytes(testing::EncodePng(file)), "png");
    EXPECT_EQ(InkRows(picture, InkRule(128)), std::vector<std::string>{"..."});
    EXPECT_EQ(InkRows(picture, InkRule(128, true)), std::vector<std::string>{".##"});  // swapped by the engine
    StringSink board;
    BoardRequest request({1, 1}, OutputFormat::Protel, {}, {128, true, false});
    WriteBoard(picture, request, board);
    StringSink expected;
    WriteBoardPixelByPixel(testing::GridPicture({"#.."}), BoardRequest({1, 1}), expected);
    EXPECT_EQ(board.str(), expected.str());
    PictureLoad inkOnly;
    inkOnly.inkOnly = InkRule(128, true);
    StringSink converted;
    WriteBoard(Picture::decode(Bytes(testing::EncodePng(file)), "png", inkOnly), request, converted);
    EXPECT_EQ(converted.str(), expected.str());
}

TEST(BitmapRules, PixelsARunLengthStreamSkipsAreWhiteWhateverTheTableHolds)
{
    // A full table with no white and every entry used; a delta then skips pixels.
    testing::BitmapFile file;
    file.width = 256;
    file.height = 2;
    file.bits = 8;
    file.compression = 1;
    for (int i = 0; i < 256; ++i)
        file.palette.push_back(static_cast<std::uint32_t>(i == 0 ? 0x000000 : 0x101010 + i));
    std::string pixels;
    for (int i = 0; i < 256; ++i)
        pixels += std::string{'\x01', static_cast<char>(i)};
    pixels += std::string("\0\0\0\x02\x05\0\0\x01", 8);  // end of line; delta 5 across; end of bitmap
    file.pixels = pixels;
    const Picture picture = Picture::decode(Bytes(file.bytes()), "bmp");
    EXPECT_EQ(picture.colour(0, 1), 0u);          // bottom row: colour 0, black
    EXPECT_EQ(picture.colour(0, 0), 0xFFFFFFu);   // top row: left out
    EXPECT_EQ(InkRows(picture, InkRule(254))[0], std::string(256, '.'));
}

TEST(BitmapRules, OddLiteralRunsMidRowAreRead)
{
    for (const char* row : {"#.#", "#.#.#", "..#.#.#..", "#.#.#.#.#.#.#"}) {
        const std::vector<std::string> rows = {row, std::string(row).substr(1) + "#"};
        for (testing::BmpEncoding encoding : {testing::BmpEncoding::RunLength8, testing::BmpEncoding::RunLength4})
            EXPECT_EQ(InkRows(Picture::decode(Bytes(testing::EncodeBmp(rows, encoding)), "bmp")), rows)
                << row << " " << testing::Name(encoding);
    }
}

class ShrinkingFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = std::filesystem::temp_directory_path() / ("tessoval-shrink-" + std::to_string(::getpid()));
    }
    void TearDown() override { std::filesystem::remove(path_); }
    // Opens the file, then cuts it to `keep` bytes, as another program rewriting it would.
    int openThenCut(const std::string& bytes, std::size_t keep)
    {
        std::ofstream(path_, std::ios::binary) << bytes;
        const int fd = ::open(path_.c_str(), O_RDONLY);
        cut_ = keep;
        return fd;
    }
    void cut() { std::filesystem::resize_file(path_, cut_); }
    std::filesystem::path path_;
    std::size_t cut_ = 0;
};

TEST_F(ShrinkingFile, ABitmapThatBecomesShorterWhileReadFails)
{
    const std::string bytes = testing::EncodeBmp(std::vector<std::string>(64, std::string(64, '.')),
                                                 testing::BmpEncoding::TwentyFourBit);
    const int fd = openThenCut(bytes, bytes.size() / 2);
    const FileBytes file(fd);
    const BitmapHeader header = ReadBitmapHeader(file);
    ASSERT_EQ(header.verdict, BitmapHeader::Verdict::Valid);
    cut();
    try {
        DecodeBitmap(file, header);
        ADD_FAILURE() << "read";
    } catch (const InOutError& error) {
        EXPECT_STREQ(error.what(), "Read beyond end of file");
    }
    ::close(fd);
}

TEST_F(ShrinkingFile, APngThatBecomesShorterWhileReadFails)
{
    testing::PngFile png;
    png.width = 300;
    png.height = 300;
    for (int y = 0; y < 300; ++y) {
        std::string row;
        for (int x = 0; x < 300; ++x)
            row.push_back(static_cast<char>((x * 7919 + y * 104729) % 251));
        png.rows.push_back(row);
    }
    const std::string bytes = testing::EncodePng(png);
    const int fd = openThenCut(bytes, bytes.size() / 2);
    const FileBytes file(fd);
    cut();
    PictureCanvas canvas;
    try {
        ReadPng(file, canvas);
        ADD_FAILURE() << "read";
    } catch (const InOutError& error) {
        EXPECT_STREQ(error.what(), "Read beyond end of file");
    }
    ::close(fd);
}

TEST(NetpbmRules, PlainDigitsNeedNoSpacesAndACommentMayFollowTheMagicNumber)
{
    EXPECT_EQ(InkRows(Picture::decode(Bytes("P1\n3 2\n010110"), "pbm")), (std::vector<std::string>{".#.", "##."}));
    EXPECT_EQ(InkRows(Picture::decode(Bytes("P4#made by hand\n3 1\n\xA0"), "pbm")), std::vector<std::string>{"#.#"});
    EXPECT_EQ(InkRows(Picture::decode(Bytes("P2#grey\n2 1 # size\n9\n0 9\n"), "pgm")), std::vector<std::string>{"#."});
    EXPECT_EQ(Picture::decode(Bytes(std::string("P5 1 1 65535\n\x80\x00", 15)), "pgm").colour(0, 0), 0x808080u);
}

// Files made on other systems end their lines with CR LF or CR alone: every one is whitespace.
TEST(NetpbmRules, CarriageReturnsAreWhitespaceInEveryKind)
{
    struct Case {
        std::string bytes;
        const char* extension;
        std::vector<std::string> ink;
    };
    const Case cases[] = {
        {"P1\r3 2\r010\r110\r", "pbm", {".#.", "##."}},
        {"P1\r\n3 2\r\n0 1 0\r\n1 1 0\r\n", "pbm", {".#.", "##."}},
        {"P1\r# a comment ended by CR\r3 1\r1\r0\r1", "pbm", {"#.#"}},
        {"P4\r3 1\r\xA0", "pbm", {"#.#"}},
        {"P2\r2 1\r9\r0\r9\r", "pgm", {"#."}},
        {std::string("P5\r\n2 1\r\n255\r\0\xFF", 15), "pgm", {"#."}},
        {"P3\r1 1\r255\r0 0 0\r", "ppm", {"#"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InkRows(Picture::decode(Bytes(c.bytes), c.extension)), c.ink) << c.bytes;
}

TEST(NetpbmRules, ALastNumberTheFileEndsInMayBeCutShortAndIsRefused)
{
    struct Case {
        const char* bytes;
        const char* extension;
        const char* message;  // "read" where the picture is read
    };
    for (const Case& c : {Case{"P2 2 1 255\n0 200\n", "pgm", "read"}, Case{"P2 2 1 255\n0 200 ", "pgm", "read"},
                          Case{"P2 2 1 255\n0 20", "pgm", "PGM image is not valid"},
                          Case{"P2 2 1 255\n0 200", "pgm", "PGM image is not valid"},
                          Case{"P3 1 1 255\n1 2 3", "ppm", "PPM image is not valid"},
                          Case{"P3 1 1 255\n1 2 3\n", "ppm", "read"},
                          // A plain PBM digit is one character: it needs nothing after it.
                          Case{"P1 2 1 01", "pbm", "read"},
                          Case{"P1 2 1 0", "pbm", "PBM image is not valid"},
                          // The magic number names the kind, whatever the extension says.
                          Case{"P3 1 1 255\n1 2", "pgm", "PPM image is not valid"},
                          Case{"P5 2 1 255\n\0", "pgm", "PGM image is not valid"},
                          Case{"P4 9 1\n\0", "pbm", "PBM image is not valid"},
                          Case{"GIF89a", "ppm", "Netpbm image is not valid"}})
        EXPECT_EQ(ConverterMessage(c.bytes, c.extension), c.message) << c.bytes;
    // The desktop program keeps its one text for every kind.
    try {
        Picture::decode(Bytes("P2 2 1 255\n0 20"), "pgm");
        ADD_FAILURE() << "read";
    } catch (const PictureError& error) {
        EXPECT_STREQ(error.what(), "Bitmap image is not valid");
    }
}

TEST(JpegRules, APictureIsTurnedUprightByItsOrientation)
{
    // 32 x 16, black in its top left 8 x 8 block.
    QImage image(32, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    struct Case {
        int orientation;
        int width, height;
        int blackX, blackY;  // a pixel inside the black block once upright
    };
    for (const Case& c : {Case{1, 32, 16, 2, 2}, Case{2, 32, 16, 29, 2}, Case{3, 32, 16, 29, 13},
                          Case{4, 32, 16, 2, 13}, Case{5, 16, 32, 2, 2}, Case{6, 16, 32, 13, 2},
                          Case{7, 16, 32, 13, 29}, Case{8, 16, 32, 2, 29}}) {
        const Picture picture = Picture::decode(Bytes(testing::EncodeJpeg(image, c.orientation)), "jpg");
        ASSERT_EQ(picture.width(), c.width) << c.orientation;
        EXPECT_EQ(picture.height(), c.height) << c.orientation;
        EXPECT_TRUE(InkRows(picture, InkRule(64))[static_cast<std::size_t>(c.blackY)][static_cast<std::size_t>(c.blackX)] == '#')
            << c.orientation;
        EXPECT_EQ(InkRows(picture, InkRule(64))[static_cast<std::size_t>(c.height / 2)][static_cast<std::size_t>(c.width / 2)], '.')
            << c.orientation;
    }
}

TEST(JpegRules, ACutShortJpegIsRefused)
{
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 4, (x * y) & 255));
    const std::string whole = testing::EncodeJpeg(image);
    ASSERT_EQ(Picture::decode(Bytes(whole), "jpeg").width(), 64);
    for (std::size_t keep : {std::size_t{200}, whole.size() / 2, whole.size() - 40})
        EXPECT_EQ(ConverterMessage(whole.substr(0, keep), "jpeg"), "JPEG image is not valid") << keep;
    // A progressive JPEG cut where a scan ends is missing the scans after it, though no scan is cut.
    testing::LibJpegFile progressive;
    progressive.width = 64;
    progressive.height = 64;
    progressive.progressive = true;
    progressive.quality = 90;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            for (const int v : {x * 4, y * 4, (x * y) & 255})
                progressive.samples.push_back(static_cast<std::uint8_t>(v));
    const std::string scans = testing::EncodeLibJpeg(progressive);
    ASSERT_EQ(Picture::decode(Bytes(scans), "jpeg").width(), 64);
    const std::vector<std::size_t> starts = testing::JpegScanStarts(scans);
    ASSERT_GE(starts.size(), 3u);
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_EQ(ConverterMessage(scans.substr(0, starts[i]), "jpeg"), "JPEG image is not valid") << "scan " << i;
    EXPECT_EQ(ConverterMessage(scans.substr(0, scans.size() - 2), "jpeg"), "JPEG image is not valid") << "no end";
}

// CMYK as Adobe's programs store it (inverted, said by the Adobe marker) and as others do: black, cyan and white
// blocks come out black, cyan and white either way.
TEST(JpegRules, CmykIsReadInvertedWhereTheAdobeMarkerSaysSo)
{
    struct Block {
        std::uint8_t c, m, y, k;  // ink, 255 full
        Colour colour;             // as shown, 0xBBGGRR
    };
    const Block blocks[] = {{255, 255, 255, 255, 0x000000}, {255, 0, 0, 0, 0xFFFF00}, {0, 0, 0, 0, 0xFFFFFF},
                            {0, 0, 0, 255, 0x000000}, {0, 255, 255, 0, 0x0000FF}};
    for (const bool adobe : {true, false}) {
        testing::LibJpegFile file;
        file.width = 8 * static_cast<int>(std::size(blocks));
        file.height = 8;
        file.components = 4;
        file.adobe = adobe;
        for (int y = 0; y < file.height; ++y)
            for (int x = 0; x < file.width; ++x) {
                const Block& b = blocks[static_cast<std::size_t>(x / 8)];
                for (const std::uint8_t ink : {b.c, b.m, b.y, b.k})
                    file.samples.push_back(adobe ? static_cast<std::uint8_t>(255 - ink) : ink);
            }
        const Picture picture = Picture::decode(Bytes(testing::EncodeLibJpeg(file)), "jpg");
        ASSERT_EQ(picture.width(), file.width);
        for (std::size_t i = 0; i < std::size(blocks); ++i) {
            const Colour ours = picture.colour(static_cast<int>(i) * 8 + 4, 4);
            for (int shift : {0, 8, 16}) {
                const int got = static_cast<int>((ours >> shift) & 0xFF);
                const int want = static_cast<int>((blocks[i].colour >> shift) & 0xFF);
                EXPECT_LE(std::abs(got - want), 4) << (adobe ? "adobe" : "plain") << " block " << i << " channel "
                                                   << shift / 8 << ": " << std::hex << ours;
            }
        }
    }
}

TEST(SvgRules, TheSizeIsTheFilesAtThePitchElseOnePixelAUserUnit)
{
    const std::string square = "<rect x='0' y='0' width='50' height='100' fill='black'/></svg>";
    auto load = [](const std::string& svg, std::int64_t pitchNm) {
        PictureLoad how;
        how.pitchNm = pitchNm;
        return Picture::decode(Bytes(svg), "svg", how);
    };
    struct Case {
        const char* size;
        std::int64_t pitchNm;
        int width, height;
    };
    for (const Case& c : {Case{"width='25.4mm' height='12.7mm'", 254000, 100, 50},  // 10 mil
                          Case{"width='1in' height='0.5in'", 254000, 100, 50},
                          Case{"width='96' height='48px'", 254000, 100, 50},
                          Case{"width='72pt' height='36pt'", 25400, 1000, 500},
                          Case{"", 254000, 100, 50}}) {
        const std::string svg = std::string("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 50' ") + c.size +
                                ">" + square;
        const Picture picture = load(svg, c.pitchNm);
        EXPECT_EQ(picture.width(), c.width) << c.size;
        EXPECT_EQ(picture.height(), c.height) << c.size;
        // The left half black, the right transparent: white.
        EXPECT_EQ(picture.colour(c.width / 4, c.height / 2), 0u) << c.size;
        EXPECT_EQ(picture.colour(c.width * 3 / 4, c.height / 2), 0xFFFFFFu) << c.size;
    }
}

// Every bitmap depth is read straight into the ink where only the ink is kept: the converter holds one bit a
// pixel, and its ink is the desktop picture's at the same rule.
// An SVG whose <image> draws the whole picture from `reference`.
std::string SvgWithImage(const std::string& reference)
{
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='8' "
           "height='8'><image x='0' y='0' width='8' height='8' xlink:href='" + reference + "'/></svg>";
}

void SavePng(const std::filesystem::path& path, int width, int height, bool black)
{
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(black ? 1 : 0);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

class SvgImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testing::TestFolder("tessoval-svg-images");
        std::filesystem::create_directories(folder_ / "art");
        SavePng(folder_ / "art" / "ink.png", 4, 4, true);
        // The same name beside the working folder holds no ink: the SVG's own folder must be the one read.
        SavePng(folder_ / "ink.png", 4, 4, false);
        std::filesystem::current_path(folder_);
    }
    void TearDown() override
    {
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        std::filesystem::remove_all(folder_);
    }
    // The SVG written into art/ and loaded from the folder above it, as the converter loads it.
    // With `background`, the pixels that are not ink.
    std::string load(const std::string& svg, std::size_t* background = nullptr) const
    {
        std::ofstream(folder_ / "art" / "picture.svg") << svg;
        try {
            PictureLoad how;
            how.inkOnly = InkRule{};
            const Picture picture = Picture::load("art/picture.svg", how);
            if (background != nullptr) {
                *background = 0;
                for (const std::string& row : InkRows(picture))
                    *background += static_cast<std::size_t>(std::count(row.begin(), row.end(), '.'));
            }
        } catch (const PictureError& error) {
            return error.converterText();
        } catch (const InOutError& error) {
            return error.what();
        }
        return "read";
    }
    static std::string ConverterMessageOfFile(const std::string& path)
    {
        try {
            Picture::load(path);
        } catch (const PictureError& error) {
            return error.converterText();
        }
        return "read";
    }
    std::filesystem::path folder_;
};

TEST_F(SvgImages, AreReadFromTheSvgsOwnFolderAFileUriOrDataUri)
{
    QByteArray png;
    {
        QImage image(4, 4, QImage::Format_Mono);
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        image.fill(1);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    const std::string references[] = {"ink.png", "./ink.png", "../art/ink.png", (folder_ / "art" / "ink.png").string(),
                                      "file://" + (folder_ / "art" / "ink.png").string(),
                                      "data:image/png;base64," + png.toBase64().toStdString()};
    for (const std::string& reference : references) {
        std::size_t background = 1;
        EXPECT_EQ(load(SvgWithImage(reference), &background), "read") << reference;
        EXPECT_EQ(background, 0u) << reference;
    }
}

// Only a regular file within the bound is read: anything else is an error naming the reference, at once.
TEST_F(SvgImages, AnythingButARegularFileWithinTheBoundIsRefusedNamingIt)
{
    testing::HungOpenWatch fifo((folder_ / "art" / "fifo.png").string(), std::chrono::seconds(20));
    ASSERT_TRUE(fifo.made());
    std::filesystem::create_directory(folder_ / "art" / "folder.png");
    {
        std::ofstream large(folder_ / "art" / "large.png");
    }
    std::filesystem::resize_file(folder_ / "art" / "large.png", (8 << 20) + 1);
    SavePng(folder_ / "art" / "wide.png", 5000, 4000, true);  // small as a file, 76 MiB decoded
    const struct {
        std::string reference;
        std::string message;
    } cases[] = {
        {"fifo.png", "SVG image 'fifo.png' is not a regular file"},
        {"/dev/stdin", "SVG image '/dev/stdin' is not a regular file"},
        {"/dev/zero", "SVG image '/dev/zero' is not a regular file"},
        {"folder.png", "SVG image 'folder.png' is not a regular file"},
        {"missing.png", "SVG image 'missing.png' cannot be read: File not found"},
        {"http://example.com/ink.png", "SVG image 'http://example.com/ink.png' is not a file"},
        {"large.png", "SVG image 'large.png' is larger than 8 MiB"},
        {"wide.png", "SVG image 'wide.png' takes the SVG past 64 MiB of memory to draw"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(load(SvgWithImage(c.reference)), c.message) << c.reference;
    EXPECT_FALSE(fifo.hung());
    // Within the bound each, but not together.
    SavePng(folder_ / "art" / "half.png", 3000, 3000, true);  // 34 MiB decoded
    EXPECT_EQ(load(SvgWithImage("half.png")), "read");
    std::string twice = SvgWithImage("half.png");
    twice.insert(twice.rfind("</svg>"), "<image width='8' height='8' xlink:href='half.png'/>");
    EXPECT_EQ(load(twice), "SVG image 'half.png' takes the SVG past 64 MiB of memory to draw");
}

// What Qt SVG would hold too much of is refused before it is drawn, by its size or by its elements; a side
// beyond the largest picture is said to be that.
TEST_F(SvgImages, DocumentsBeyondTheMemoryBoundAndSidesBeyondTheLargestPictureAreSaidSo)
{
    const std::string open = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>";
    std::string manyElements = open;
    for (int i = 0; i < 100000; ++i)
        manyElements += "<rect width='1' height='1'/>";
    const std::string large = open + "<!--" + std::string(5 << 20, ' ') + "--></svg>";
    EXPECT_EQ(load(manyElements + "</svg>"), "SVG image needs more memory than 64 MiB to draw");
    EXPECT_EQ(load(large), "SVG image needs more memory than 64 MiB to draw");
    // An image's data costs less than the document's own text: 5 MiB of it is drawn.
    std::string embedded = SvgWithImage("data:image/png;base64,");
    embedded.insert(embedded.find("base64,") + 7, std::string(5 << 20, 'A'));
    EXPECT_EQ(load(embedded), "read");
    // Beyond 16 MiB the file is not read at all.
    std::ofstream(folder_ / "art" / "huge.svg") << open;
    std::filesystem::resize_file(folder_ / "art" / "huge.svg", (16 << 20) + 1);
    EXPECT_EQ(ConverterMessageOfFile((folder_ / "art" / "huge.svg").string()),
              "SVG image needs more memory than 64 MiB to draw");
    for (const char* sides : {"width='1e9mm' height='10mm'", "width='10mm' height='1e9mm'"})
        EXPECT_EQ(load(std::string("<svg xmlns='http://www.w3.org/2000/svg' ") + sides +
                       "><rect width='5' height='5'/></svg>"),
                  "Picture is larger than 32767 x 32767 pixels")
            << sides;
    EXPECT_EQ(load(open + "<rect width='5' height='5'/></svg>"), "read");
}

TEST(BitmapRules, TheConverterKeepsOnlyTheInkOfEveryDepth)
{
    const std::vector<std::string> rows = {"#..#.", ".##..", "#.#.#"};
    for (testing::BmpEncoding encoding :
         {testing::BmpEncoding::OneBit, testing::BmpEncoding::OneBitInverted, testing::BmpEncoding::FourBit,
          testing::BmpEncoding::EightBit, testing::BmpEncoding::RunLength4, testing::BmpEncoding::RunLength8,
          testing::BmpEncoding::SixteenBitFields, testing::BmpEncoding::TwentyFourBit,
          testing::BmpEncoding::ThirtyTwoBit, testing::BmpEncoding::TwentyFourBitTopDown,
          testing::BmpEncoding::CoreHeader}) {
        SCOPED_TRACE(testing::Name(encoding));
        const QByteArray bytes = Bytes(testing::EncodeBmp(rows, encoding));
        for (const InkRule rule : {InkRule{}, InkRule(128, true)}) {
            PictureLoad how;
            how.inkOnly = rule;
            const Picture ink = Picture::decode(bytes, "bmp", how);
            EXPECT_EQ(ShownImage(ink).format(), QImage::Format_Mono);
            EXPECT_EQ(InkRows(ink), InkRows(Picture::decode(bytes, "bmp"), rule));
        }
    }
}

// A picture of more than 2^28 pixels that is not one bit a pixel, written a row at a time into the test's folder.
class ReducedView : public ::testing::Test {
protected:
    static constexpr int kSide = 16385;  // 16385^2 is just over 2^28
    void SetUp() override
    {
        std::filesystem::create_directories(folder_);
        std::FILE* out = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, out);
        png_set_compression_level(png, 1);
        png_set_filter(png, 0, PNG_FILTER_NONE);
        png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(kSide);
        for (int y = 0; y < kSide; ++y) {
            std::fill(row.begin(), row.end(), png_byte{0xFF});
            for (const Mark& mark : kMarks)
                if (mark.y == y)
                    row[static_cast<std::size_t>(mark.x)] = mark.grey;
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        ASSERT_EQ(std::fclose(out), 0);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    struct Mark {
        int x;
        int y;
        png_byte grey;
    };
    // Black at the corners of shown pixels and between them, and a grey that is ink at threshold 128 alone,
    // in a row the reduced view leaves out.
    static constexpr Mark kMarks[] = {{0, 0, 0}, {1, 1, 0}, {kSide - 1, kSide - 1, 0}, {4, 7, 100}};

    static std::string Board(const Picture& picture, std::uint8_t threshold)
    {
        StringSink sink(1 << 16);
        WriteBoard(picture, BoardRequest({1, 1}, OutputFormat::Protel, {}, {threshold, false, false}), sink);
        return sink.str();
    }
    std::filesystem::path folder_ = testing::TestFolder("tessoval-reduced");
    std::string path_ = (folder_ / "grey.png").string();
};

TEST_F(ReducedView, IsHalfSizeAndConvertingReadsTheWholePictureAtEveryThreshold)
{
    const Picture shown = Picture::load(path_);
    EXPECT_EQ(shown.width(), kSide);
    EXPECT_EQ(shown.height(), kSide);
    EXPECT_EQ(shown.reduction(), 2);
    EXPECT_EQ(ShownImage(shown).size(), QSize(8193, 8193));
    EXPECT_EQ(ShownImage(shown).format(), QImage::Format_Grayscale8);  // eight bits a pixel, not 32
    EXPECT_EQ(qGray(shown.image().pixel(0, 0)), 0);
    EXPECT_EQ(qGray(shown.image().pixel(8192, 8192)), 0);
    EXPECT_EQ(qGray(shown.image().pixel(1, 1)), 255);  // (2, 2): the mark at (1, 1) is not shown
    PictureLoad converter;
    for (const std::uint8_t threshold : {std::uint8_t{0}, std::uint8_t{128}}) {
        SCOPED_TRACE(int{threshold});
        if (threshold != 0) {
            // The desktop's picture (its ink kept at threshold 0, read again for another) and the converter's agree.
            converter.inkOnly = InkRule(threshold);
            EXPECT_EQ(Board(shown, threshold), Board(Picture::load(path_, converter), threshold));
        }
        const PictureInk ink(shown, InkRule(threshold));
        EXPECT_EQ(ink.inkWord(0, 0), std::uint64_t{1} << 63);
        EXPECT_EQ(ink.inkWord(1, 0), std::uint64_t{1} << 62);
        EXPECT_EQ(ink.inkWord(7, 0), threshold >= 128 ? std::uint64_t{1} << 59 : 0);
        EXPECT_EQ(ink.inkWord(kSide - 1, (kSide - 1) / 64), std::uint64_t{1} << 63);
        EXPECT_EQ(ink.inkWord(5000, 3), 0u);
    }
    EXPECT_NE(Board(shown, 0), Board(shown, 128));
}

TEST(Messages, TheConverterNamesTheKindsItReads)
{
    EXPECT_EQ(ConverterMessage("whatever", ""),
              "Unknown picture file extension (none)\nPictures read: bmp, dib, png, gif, jpg, jpeg, pbm, pgm, ppm, svg");
    try {
        Picture::decode(Bytes("whatever"), "");
    } catch (const PictureError& error) {
        EXPECT_STREQ(error.what(), "Unknown picture file extension (.)");  // the desktop's text
    }
}

}  // namespace
}  // namespace tessoval
