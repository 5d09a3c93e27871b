// The rules of each picture kind, each on the file that once broke it: data that is not in the file is never
// ink, a colour index past its table is white, a 16-bit transparent colour is matched at 16 bits, JPEG turned
// upright, SVG drawn at its size, netpbm on netpbm's rules, and the negative's transparency.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "io/InOutError.h"
#include "pictures/BitmapReader.h"
#include "pictures/Picture.h"
#include "pictures/PictureBoard.h"
#include "pictures/Readers.h"
#include "tests/support/BmpEncoder.h"
#include "tests/support/GridPicture.h"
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
    testing::PngFile file;
    file.colourType = PNG_COLOR_TYPE_RGB;
    file.depth = 16;
    file.width = 2;
    file.height = 1;
    // (0, 0, 1/65535) and (0, 0, 0); the transparent colour is (0, 0, 0).
    file.rows = {std::string("\0\0\0\0\0\1\0\0\0\0\0\0", 12)};
    file.transparent = png_color_16{0, 0, 0, 0, 0};
    const Picture picture = Picture::decode(Bytes(testing::EncodePng(file)), "png");
    EXPECT_EQ(InkRows(picture), std::vector<std::string>{"#."});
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
            EXPECT_EQ(ink.image().format(), QImage::Format_Mono);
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
    EXPECT_EQ(shown.image().size(), QSize(8193, 8193));
    EXPECT_EQ(shown.image().format(), QImage::Format_Grayscale8);  // eight bits a pixel, not 32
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
