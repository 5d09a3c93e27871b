// Lettering drawn in a font: the picture it gives, its ink box, several lines, fonts by family and by file, and
// the errors. The font the tests rely on is WenQuanYi Micro Hei (Debian's fonts-wqy-microhei).
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "pictures/drawn/Lettering.h"
#include "pictures/drawn/Images.h"
#include "pictures/PictureBoard.h"

namespace tessoval {
namespace {

const char* const kWenQuanYiFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr std::int64_t kMil = 25'400;

LetteringRequest Request(const char* text, std::int64_t pitchNm = kMil, const char* family = "WenQuanYi Micro Hei")
{
    LetteringRequest request;
    request.text = QString::fromUtf8(text);
    request.family = QString::fromUtf8(family);
    request.pitchNm = pitchNm;
    return request;
}

// The picture as rows of '#' (ink) and '.'.
std::vector<std::string> Rows(const QImage& image)
{
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x)
            row += image.pixelIndex(x, y) == 1 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

bool RowHasInk(const std::vector<std::string>& rows, std::size_t row)
{
    return rows[row].find('#') != std::string::npos;
}

bool ColumnHasInk(const std::vector<std::string>& rows, std::size_t column)
{
    for (const std::string& row : rows)
        if (row[column] == '#')
            return true;
    return false;
}

// The picture is its ink box and one background pixel each side.
void ExpectInkBoxPlusOne(const QImage& image)
{
    const std::vector<std::string> rows = Rows(image);
    ASSERT_GE(rows.size(), 3u);
    const std::size_t width = rows[0].size();
    EXPECT_FALSE(RowHasInk(rows, 0));
    EXPECT_FALSE(RowHasInk(rows, rows.size() - 1));
    EXPECT_FALSE(ColumnHasInk(rows, 0));
    EXPECT_FALSE(ColumnHasInk(rows, width - 1));
    EXPECT_TRUE(RowHasInk(rows, 1));
    EXPECT_TRUE(RowHasInk(rows, rows.size() - 2));
    EXPECT_TRUE(ColumnHasInk(rows, 1));
    EXPECT_TRUE(ColumnHasInk(rows, width - 2));
}

TEST(LetteringPixelSize, IsTheHeightOverThePitchRounded)
{
    EXPECT_EQ(LetteringPixelSize(5'000'000, kMil), 197);  // 196.85
    EXPECT_EQ(LetteringPixelSize(5'000'000, 50'000), 100);
    EXPECT_EQ(LetteringPixelSize(3'000'000, 6 * kMil), 20);  // 19.69
    EXPECT_EQ(LetteringPixelSize(75, 50), 2);                // 1.5 rounds up
    EXPECT_EQ(LetteringPixelSize(74, 50), 1);
    EXPECT_EQ(LetteringPixelSize(20, 50), 0);
    EXPECT_EQ(LetteringPixelSize(5'000'000, 0), 0);
}

TEST(FontFile, ALastColonWithDigitsOnlyIsTheFace)
{
    const struct {
        const char* text;
        const char* path;
        int face;
    } cases[] = {
        {"a.ttc:2", "a.ttc", 2},    {"a.ttc:0", "a.ttc", 0},     {"a.ttc", "a.ttc", 0},
        {"dir:1/a.ttf", "dir:1/a.ttf", 0}, {"a:b.ttf", "a:b.ttf", 0}, {"a.ttc:", "a.ttc:", 0},
        {"a.ttc:1x", "a.ttc:1x", 0}, {"x:1:3", "x:1", 3},        {":4", ":4", 0},
        {"a.ttc:-1", "a.ttc:-1", 0},
    };
    for (const auto& c : cases) {
        const FontFile file = ParseFontFile(c.text);
        EXPECT_EQ(file.path, c.path) << c.text;
        EXPECT_EQ(file.face, c.face) << c.text;
    }
}

TEST(Lettering, KnownTextGivesTheSamePictureAndAKnownInkBox)
{
    const QImage first = DrawLettering(Request("深圳电子"));
    const QImage second = DrawLettering(Request("深圳电子"));
    ASSERT_EQ(first.format(), QImage::Format_Mono);
    EXPECT_EQ(first.size(), QSize(768, 181));  // 5 mm at 1 mil: 197 pixels an em
    EXPECT_EQ(first, second);
    ExpectInkBoxPlusOne(first);
    // The two colours are white background and black ink.
    EXPECT_EQ(first.color(0), qRgb(255, 255, 255));
    EXPECT_EQ(first.color(1), qRgb(0, 0, 0));
}

TEST(Lettering, DefaultFontIsWenQuanYiMicroHei)
{
    EXPECT_EQ(DefaultLetteringFamily(), QStringLiteral("WenQuanYi Micro Hei"));
    LetteringRequest request = Request("深圳电子");
    request.family.clear();
    EXPECT_EQ(DrawLettering(request), DrawLettering(Request("深圳电子")));
}

TEST(Lettering, SmallSizesAreCrispAndTheHeightScalesThePicture)
{
    // 20 pixels an em (cached, hinted glyphs) and 100 (drawn from outlines): both ink boxes plus one.
    for (const std::int64_t pitch : {std::int64_t{150'000}, std::int64_t{50'000}}) {
        const QImage image = DrawLettering(Request("深圳电子", pitch));
        ExpectInkBoxPlusOne(image);
        const double em = static_cast<double>(LetteringPixelSize(5'000'000, pitch));
        EXPECT_NEAR(image.width(), 4 * em, 0.25 * em) << pitch;
        EXPECT_NEAR(image.height(), em, 0.25 * em) << pitch;
    }
    LetteringRequest taller = Request("深圳电子");
    taller.heightNm = 10'000'000;
    const QImage image = DrawLettering(taller);
    EXPECT_NEAR(image.width(), 2 * 768, 8);
}

TEST(Lettering, LinesAreLeftAlignedOneLineSpacingApart)
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(197);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    const int spacing = QFontMetrics(font).lineSpacing();
    ASSERT_GT(spacing, 197);

    const QImage one = DrawLettering(Request("电子"));
    const QImage two = DrawLettering(Request("电子\n电子"));
    const QImage gap = DrawLettering(Request("电子\n\n电子"));
    EXPECT_EQ(two.width(), one.width());
    EXPECT_EQ(two.height(), one.height() + spacing);
    EXPECT_EQ(gap.height(), one.height() + 2 * spacing);
    // Each line is the single line's picture, the second one line spacing lower.
    EXPECT_EQ(two.copy(0, 0, one.width(), one.height()), one);
    EXPECT_EQ(two.copy(0, spacing, one.width(), one.height()), one);
    // Line ends of every kind; a longer second line starts where the first does.
    EXPECT_EQ(DrawLettering(Request("电子\r\n电子")), two);
    EXPECT_EQ(DrawLettering(Request("电子\r电子")), two);
    const QImage longer = DrawLettering(Request("电\n电子"));
    EXPECT_EQ(longer.width(), one.width());
    const QImage alone = DrawLettering(Request("电"));
    EXPECT_EQ(longer.copy(0, 0, alone.width(), alone.height()), alone);
}

TEST(Lettering, FontFileFacesAreThoseOfTheCollection)
{
    LetteringRequest first = Request("Tessoval 深圳", kMil, "");
    first.fontFile = kWenQuanYiFile;
    LetteringRequest second = first;
    second.fontFile = std::string(kWenQuanYiFile) + ":1";
    EXPECT_EQ(DrawLettering(first), DrawLettering(Request("Tessoval 深圳")));
    EXPECT_EQ(DrawLettering(second), DrawLettering(Request("Tessoval 深圳", kMil, "WenQuanYi Micro Hei Mono")));
    EXPECT_NE(DrawLettering(first), DrawLettering(second));
}

// A copy of a font file with two bytes of its head table set anew, in the temporary folder.
std::string ChangedFontCopy(const std::string& from, const std::string& name, std::size_t offsetInHead,
                            std::uint16_t value)
{
    std::ifstream in(from, std::ios::binary);
    std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto number = [&font](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value = value << 8 | static_cast<unsigned char>(font.at(at + i));
        return value;
    };
    for (std::uint32_t table = 0; table < number(4, 2); ++table) {
        const std::size_t record = 12 + 16 * table;
        if (font.compare(record, 4, "head") == 0) {
            font.at(number(record + 8, 4) + offsetInHead) = static_cast<char>(value >> 8);
            font.at(number(record + 8, 4) + offsetInHead + 1) = static_cast<char>(value & 0xFF);
        }
    }
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tessoval-" + std::to_string(::getpid()) + "-" + name)).string();
    std::ofstream(path, std::ios::binary) << font;
    return path;
}

// The file's own face, even where its family is installed: the bold file is not the installed regular, a copy
// of it that differs in its dates is drawn as the bold, and one whose em square is half is drawn twice as large,
// though an installed font of the same family and style would be drawn at the usual size.
TEST(Lettering, FontFileIsDrawnInItsOwnFaceWhereItsFamilyIsInstalled)
{
    const std::string bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    if (!std::filesystem::exists(bold))
        GTEST_SKIP() << bold << " is not installed";
    const auto drawn = [](const std::string& file) {
        LetteringRequest request = Request("Ab\nxy", kMil, "");
        request.fontFile = file;
        return DrawLettering(request);
    };
    const QImage boldDrawn = drawn(bold);
    EXPECT_NE(boldDrawn, DrawLettering(Request("Ab\nxy", kMil, "DejaVu Sans")));
    const std::string redated = ChangedFontCopy(bold, "redated.ttf", 28, 0x1234);  // the modified date
    EXPECT_EQ(drawn(redated), boldDrawn);
    const std::string halfEm = ChangedFontCopy(bold, "half-em.ttf", 18, 1024);     // units per em, 2048 before
    const QImage large = drawn(halfEm);
    EXPECT_NEAR(large.width(), 2 * boldDrawn.width(), 6);
    EXPECT_NEAR(large.height(), 2 * boldDrawn.height(), 6);
    // Characters the file lacks still come from another font.
    LetteringRequest mixed = Request("Ab深", kMil, "");
    mixed.fontFile = halfEm;
    EXPECT_GT(DrawLettering(mixed).width(), drawn(halfEm).width());
    std::filesystem::remove(redated);
    std::filesystem::remove(halfEm);
}

TEST(Lettering, CharactersTheFontLacksComeFromAnotherFont)
{
    // DejaVu Sans has no Chinese: the fallback draws it, and DejaVu still draws the Latin letters.
    const QImage mixed = DrawLettering(Request("Ag深", kMil, "DejaVu Sans"));
    const QImage latin = DrawLettering(Request("Ag", kMil, "DejaVu Sans"));
    EXPECT_GT(mixed.width(), latin.width() + 150);
    EXPECT_NE(latin, DrawLettering(Request("Ag")));
}

TEST(Lettering, ThePictureIsOneTheEngineReadsInPlace)
{
    const Picture picture = PictureFromImage(DrawLettering(Request("深圳", 6 * kMil)));
    const PictureInk ink(picture);
    ASSERT_TRUE(ink.packedInk().has_value());
    const std::vector<std::string> rows = Rows(ShownImage(picture));
    for (int row = 0; row < ink.height(); ++row)
        for (int column = 0; column < ink.width(); ++column) {
            const bool bit = (ink.inkWord(row, column / 64) >> (63 - column % 64)) & 1;
            ASSERT_EQ(bit, rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == '#')
                << row << ", " << column;
        }
}

TEST(Lettering, TwoHundredCharactersAtAFineGridAreTwoThousandByAThousandPixels)
{
    QString text;
    const QString characters = QString::fromUtf8("深圳电子电源接地信号输入输出时钟复位串口调试测试版本型号");
    for (int line = 0; line < 10; ++line) {
        if (line > 0)
            text += QLatin1Char('\n');
        for (int i = 0; i < 20; ++i)
            text += characters[(line * 7 + i) % characters.size()];
    }
    LetteringRequest request = Request("");
    request.text = text;
    request.pitchNm = 50'000;
    const QImage image = DrawLettering(request);
    EXPECT_NEAR(image.width(), 2000, 60);
    EXPECT_NEAR(image.height(), 1000 + 9 * 0.2 * 100, 150);
    ExpectInkBoxPlusOne(image);
}

struct Refused {
    const char* name;
    LetteringRequest request;
    std::string message;
};

TEST(Lettering, WhatCannotBeDrawnIsRefusedWithItsReason)
{
    LetteringRequest missingFile = Request("a", kMil, "");
    missingFile.fontFile = "/nonexistent/font.ttf";
    LetteringRequest noFace = Request("a", kMil, "");
    noFace.fontFile = std::string(kWenQuanYiFile) + ":2";
    const std::string text = (std::filesystem::temp_directory_path() /
                              ("tessoval-not-a-font-" + std::to_string(::getpid()) + ".ttf")).string();
    std::ofstream(text) << "not a font\n";
    LetteringRequest notAFont = Request("a", kMil, "");
    notAFont.fontFile = text;
    LetteringRequest tiny = Request("a");
    tiny.heightNm = 10'000;
    LetteringRequest huge = Request("深圳电子深圳电子");
    huge.heightNm = 500'000'000;
    const Refused cases[] = {
        {"family", Request("a", kMil, "No Such Font Family"), "Font 'No Such Font Family' is not installed"},
        {"hieroglyph", Request("深圳\nA𓀀"), "No font can draw U+13000"},
        {"unassigned", Request("a\u0378b"), "No font can draw U+0378"},
        {"empty", Request(""), "The text draws no ink"},
        {"blank", Request("  \n \t"), "The text draws no ink"},
        {"missing file", missingFile, "Font file '/nonexistent/font.ttf' not found"},
        {"no such face", noFace,
         "Font file '" + std::string(kWenQuanYiFile) + "' has no face 2 (it holds 2, from 0)"},
        {"not a font", notAFont, "Font file '" + text + "' holds no font"},
        {"under a pixel", tiny, "Lettering of this height is less than a pixel high at this pitch"},
        {"too large", huge, "Lettering is larger than 32767 x 32767 pixels: choose a smaller height"},
    };
    for (const Refused& c : cases) {
        try {
            DrawLettering(c.request);
            ADD_FAILURE() << c.name << ": drawn";
        } catch (const LetteringError& error) {
            EXPECT_EQ(error.what(), c.message) << c.name;
        }
    }
    std::filesystem::remove(text);
}

}  // namespace
}  // namespace tessoval

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
