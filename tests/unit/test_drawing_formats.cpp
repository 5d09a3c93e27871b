// The KiCad footprint and the SVG drawing, byte for byte; which format a name picks; what each format refuses;
// the artwork options on both ways of reading a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "shapes/ArtworkView.h"
#include "engine/Engine.h"
#include "shapes/DecimalText.h"
#include "formats/Formats.h"
#include "formats/KiCadWriter.h"
#include "tests/support/GridPicture.h"
#include "tests/support/Lettering.h"

namespace tessoval {
namespace {

using testing::GridInk;
using testing::GridPicture;

BoardRequest Request(OutputFormat format, ConversionSettings settings, const std::string& name = "art",
                     ArtworkOptions artwork = {})
{
    return BoardRequest(settings, format, name, artwork);
}

// The drawing on the caller's thread alone, checked against the same drawing made on three worker threads.
std::string Written(const std::vector<std::string>& rows, const BoardRequest& request)
{
    GridPicture picture(rows);
    StringSink sink;
    WriteBoard(GridInk(picture), request, sink);
    BoardRequest onThreads = request;
    onThreads.jobs = 3;
    onThreads.workers = kWorkersAtOnce;
    StringSink threaded;
    WriteBoard(GridInk(picture), onThreads, threaded);
    EXPECT_TRUE(threaded.str() == sink.str()) << "the drawing made on three threads differs";
    return sink.str();
}

std::string PixelByPixel(const std::vector<std::string>& rows, const BoardRequest& request)
{
    GridPicture picture(rows);
    StringSink sink;
    WriteBoardPixelByPixel(picture, request, sink);
    return sink.str();
}

const char* const kFootprintHead =
    "(footprint \"plus\" (version 20211014) (generator tessoval)\n"
    "  (layer \"F.Cu\")\n"
    "  (attr board_only exclude_from_pos_files exclude_from_bom)\n"
    "  (fp_text reference \"REF**\" (at 0 0) (layer \"F.SilkS\") hide\n"
    "    (effects (font (size 1 1) (thickness 0.15)))\n"
    "  )\n"
    "  (fp_text value \"plus\" (at 0 0) (layer \"F.Fab\") hide\n"
    "    (effects (font (size 1 1) (thickness 0.15)))\n"
    "  )\n";

TEST(KiCadFootprint, PlusSignAroundTheOrigin)
{
    EXPECT_EQ(Written({".#.", "###", ".#."}, Request(OutputFormat::KiCad, {7, 10}, "plus")),
              std::string(kFootprintHead) +
                  "  (fp_line (start 0 -0.254) (end 0 -0.254) (layer \"F.SilkS\") (width 0.254))\n"
                  "  (fp_line (start -0.254 0) (end 0.254 0) (layer \"F.SilkS\") (width 0.254))\n"
                  "  (fp_line (start 0 0.254) (end 0 0.254) (layer \"F.SilkS\") (width 0.254))\n"
                  "  (fp_line (start 0 -0.254) (end 0 0.254) (layer \"F.SilkS\") (width 0.254))\n"
                  ")\n");
}

TEST(KiCadFootprint, EvenSidesPutTheOriginBetweenPixels)
{
    // 4 x 2 pixels of 1 mil: centres at -1.5, -0.5, 0.5, 1.5 mil across and -0.5, 0.5 mil down.
    const std::string board = Written({"#..#", ".##."}, Request(OutputFormat::KiCad, {1, 1}, "plus"));
    EXPECT_EQ(board.substr(std::string(kFootprintHead).size()),
              "  (fp_line (start -0.0381 -0.0127) (end -0.0381 -0.0127) (layer \"F.Cu\") (width 0.0254))\n"
              "  (fp_line (start 0.0381 -0.0127) (end 0.0381 -0.0127) (layer \"F.Cu\") (width 0.0254))\n"
              "  (fp_line (start -0.0127 0.0127) (end 0.0127 0.0127) (layer \"F.Cu\") (width 0.0254))\n"
              ")\n");
}

TEST(KiCadFootprint, EveryBoardLayerHasItsKiCadLayer)
{
    const char* const expected[] = {"F.Cu",    "In1.Cu",  "In2.Cu", "In3.Cu", "In4.Cu",    "B.Cu",
                                    "F.SilkS", "B.SilkS", "In5.Cu", "In6.Cu", "Edge.Cuts", "Dwgs.User"};
    for (LayerCode code = 1; code <= 12; ++code) {
        const std::string board = Written({"#"}, Request(OutputFormat::KiCad, {code, 5}));
        EXPECT_NE(board.find("(layer \"" + std::string(expected[code - 1]) + "\") (width 0.127))"),
                  std::string::npos)
            << "layer " << code;
    }
    EXPECT_EQ(KiCadLayerName(0), "");
    EXPECT_EQ(KiCadLayerName(15), "");
}

struct NameCase {
    const char* name;
    const char* fileName;
    const char* footprint;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.fileName; }

class FootprintName : public ::testing::TestWithParam<NameCase> {};

TEST_P(FootprintName, IsTheFileBaseNameWithOtherCharactersReplaced)
{
    EXPECT_EQ(KiCadFootprintName(GetParam().fileName), GetParam().footprint);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FootprintName,
    ::testing::Values(NameCase{"plain", "logo.kicad_mod", "logo"},
                      NameCase{"folder_dropped", "art/v1.2/logo-big_2.kicad_mod", "logo-big_2"},
                      NameCase{"blank_kept_quotes_replaced", "my \"logo\".kicad_mod", "my _logo_"},
                      NameCase{"chinese_kept", "标志 1.kicad_mod", "标志 1"},
                      NameCase{"punctuation_and_symbols_kept", "R&D (v2) #1 ü €+Ω!.kicad_mod", "R&D (v2) #1 ü €+Ω!"},
                      NameCase{"four_byte_character_kept", "\xF0\x9F\x98\x80 smile.kicad_mod", "\xF0\x9F\x98\x80 smile"},
                      NameCase{"backslash_and_colon", "C:\\boards\\logo.kicad_mod", "C__boards_logo"},
                      NameCase{"control_characters", "a\tb\nc\x7f" "d\xC2\x85" "e.kicad_mod", "a_b_c_d_e"},
                      NameCase{"bytes_outside_utf8_one_mark_each", "\xFF\xB1\xEA.kicad_mod", "___"},
                      NameCase{"cut_off_and_overlong", "a\xE6\xA0" "b\xC0\xAF" "c\xED\xA0\x80.kicad_mod",
                               "a__b__c___"},
                      NameCase{"inner_dots_kept", "a.b.kicad_mod", "a.b"},
                      NameCase{"no_extension", "logo", "logo"},
                      NameCase{"nothing_left", ".kicad_mod", "_"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(SvgDrawing, PlusSignInMilWithRoundDotsInBlackInTheLayersGroup)
{
    EXPECT_EQ(Written({".#.", "###", ".#."}, Request(OutputFormat::Svg, {7, 10})),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
              "version=\"1.1\" width=\"0.762mm\" height=\"0.762mm\" viewBox=\"0 0 30 30\">\n"
              "<g id=\"F.SilkS\" inkscape:label=\"F.SilkS\" inkscape:groupmode=\"layer\" fill=\"none\" "
              "stroke=\"#000000\" stroke-width=\"10\" stroke-linecap=\"round\">\n"
              "<line x1=\"15\" y1=\"5\" x2=\"15\" y2=\"5\"/>\n"
              "<line x1=\"5\" y1=\"15\" x2=\"25\" y2=\"15\"/>\n"
              "<line x1=\"15\" y1=\"25\" x2=\"15\" y2=\"25\"/>\n"
              "<line x1=\"15\" y1=\"5\" x2=\"15\" y2=\"25\"/>\n"
              "</g>\n"
              "</svg>\n");
}

TEST(SvgDrawing, ALayerWithoutAKiCadNameIsLabelledByItsNumberWithAnIdWithoutBlanks)
{
    const std::string drawing = Written({"#"}, Request(OutputFormat::Svg, {20, 10}));
    EXPECT_NE(drawing.find("<g id=\"layer_20\" inkscape:label=\"layer 20\" inkscape:groupmode=\"layer\" "),
              std::string::npos)
        << drawing;
}

TEST(SvgDrawing, OddWidthsGiveHalfMilCentresAndEveryLayerIsBlack)
{
    const std::string drawing = Written({"##", ".."}, Request(OutputFormat::Svg, {13, 3}));
    EXPECT_NE(drawing.find("width=\"0.1524mm\" height=\"0.1524mm\" viewBox=\"0 0 6 6\""), std::string::npos);
    EXPECT_NE(drawing.find("<g id=\"F.Mask\" inkscape:label=\"F.Mask\" inkscape:groupmode=\"layer\" fill=\"none\" "
                           "stroke=\"#000000\" stroke-width=\"3\""),
              std::string::npos);
    EXPECT_NE(drawing.find("<line x1=\"1.5\" y1=\"1.5\" x2=\"4.5\" y2=\"1.5\"/>\n</g>"), std::string::npos);
    for (LayerCode code = 1; code <= 12; ++code) {
        const std::string layer = Written({"#"}, Request(OutputFormat::Svg, {code, 3}));
        EXPECT_NE(layer.find("<g id=\"" + std::string(KiCadLayerName(code)) + "\""), std::string::npos) << code;
        EXPECT_EQ(layer.find("<rect"), std::string::npos) << code;
        EXPECT_EQ(layer.find("stroke=\"#"), layer.find("stroke=\"#000000\"")) << code;
    }
}

TEST(DrawingFormats, PictureWithoutInkIsTheHeadAndTheEnd)
{
    EXPECT_EQ(Written({"..", ".."}, Request(OutputFormat::KiCad, {7, 10}, "plus")),
              std::string(kFootprintHead) + ")\n");
    const std::string drawing = Written({}, Request(OutputFormat::Svg, {1, 1}));
    EXPECT_NE(drawing.find("width=\"0mm\" height=\"0mm\" viewBox=\"0 0 0 0\""), std::string::npos);
    EXPECT_TRUE(drawing.ends_with("stroke-linecap=\"round\">\n</g>\n</svg>\n"));
}

// The mask opening of copper tracks: each line again on the mask layer, in the footprint right after it, in the
// drawing in the mask layer's own group after the copper's; on worker threads too (Written compares them).
TEST(DrawingFormats, TracksWithTheirMaskOpening)
{
    BoardRequest kicad = Request(OutputFormat::KiCad, {1, 10}, "plus");
    kicad.mask = true;
    EXPECT_EQ(Written({"##", ".#"}, kicad),
              std::string(kFootprintHead) +
                  "  (fp_line (start -0.127 -0.127) (end 0.127 -0.127) (layer \"F.Cu\") (width 0.254))\n"
                  "  (fp_line (start -0.127 -0.127) (end 0.127 -0.127) (layer \"F.Mask\") (width 0.254))\n"
                  "  (fp_line (start 0.127 0.127) (end 0.127 0.127) (layer \"F.Cu\") (width 0.254))\n"
                  "  (fp_line (start 0.127 0.127) (end 0.127 0.127) (layer \"F.Mask\") (width 0.254))\n"
                  ")\n");
    BoardRequest svg = Request(OutputFormat::Svg, {6, 10});
    svg.mask = true;
    const std::string paint = "inkscape:groupmode=\"layer\" fill=\"none\" stroke=\"#000000\" stroke-width=\"10\" "
                              "stroke-linecap=\"round\">\n";
    const std::string lines = "<line x1=\"5\" y1=\"5\" x2=\"15\" y2=\"5\"/>\n<line x1=\"15\" y1=\"15\" x2=\"15\" y2=\"15\"/>\n";
    const std::string drawing = Written({"##", ".#"}, svg);
    EXPECT_EQ(drawing.substr(drawing.find("<g ")), "<g id=\"B.Cu\" inkscape:label=\"B.Cu\" " + paint + lines +
                                                       "</g>\n<g id=\"B.Mask\" inkscape:label=\"B.Mask\" " + paint +
                                                       lines + "</g>\n</svg>\n");
    // Many tracks, enough for the workers had the drawing been made in parts.
    const std::vector<std::string> rows = testing::LetteringRows();
    BoardRequest many = Request(OutputFormat::Svg, {1, 1});
    many.mask = true;
    const std::string both = Written(rows, many);
    const std::size_t mask = both.find("<g id=\"F.Mask\"");
    ASSERT_NE(mask, std::string::npos);
    const std::size_t copperLines = both.find("<line");
    EXPECT_EQ(both.substr(copperLines, both.find("</g>") - copperLines),
              both.substr(both.find("<line", mask), both.rfind("</g>") - both.find("<line", mask)));
}

// Both ways of reading a picture write the same file in every format.
TEST(DrawingFormats, PixelByPixelAndByWordsAgree)
{
    const std::vector<std::string> rows = testing::LetteringRows();
    for (OutputFormat format : {OutputFormat::KiCad, OutputFormat::Svg})
        for (ConversionSettings settings : {ConversionSettings{1, 1}, ConversionSettings{8, 37}}) {
            const BoardRequest request = Request(format, settings);
            EXPECT_EQ(Written(rows, request), PixelByPixel(rows, request)) << FormatExtension(format);
        }
}

struct FormatNameCase {
    const char* name;
    const char* text;
    std::optional<OutputFormat> byName;
    std::optional<OutputFormat> byFileName;
};

void PrintTo(const FormatNameCase& c, std::ostream* out) { *out << c.text; }

class FormatNames : public ::testing::TestWithParam<FormatNameCase> {};

TEST_P(FormatNames, PickTheFormatInAnyLetterCase)
{
    EXPECT_EQ(FormatNamed(GetParam().text), GetParam().byName);
    EXPECT_EQ(FormatOfFileName(GetParam().text), GetParam().byFileName);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FormatNames,
    ::testing::Values(FormatNameCase{"protel", "protel", OutputFormat::Protel, std::nullopt},
                      FormatNameCase{"kicad_upper", "KiCad", OutputFormat::KiCad, std::nullopt},
                      FormatNameCase{"svg", "svg", OutputFormat::Svg, std::nullopt},
                      FormatNameCase{"dxf", "DXF", OutputFormat::Dxf, std::nullopt},
                      FormatNameCase{"gerber", "gerber", OutputFormat::Gerber, std::nullopt},
                      FormatNameCase{"unknown", "pdf", std::nullopt, std::nullopt},
                      FormatNameCase{"drawing_r12", "art/logo.DXF", std::nullopt, OutputFormat::Dxf},
                      FormatNameCase{"gerber_gbr", "logo.gbr", std::nullopt, OutputFormat::Gerber},
                      FormatNameCase{"gerber_ger", "logo.GER", std::nullopt, OutputFormat::Gerber},
                      FormatNameCase{"board_file", "logo.Pcb", std::nullopt, OutputFormat::Protel},
                      FormatNameCase{"board_file_upper", "LOGO.PCB", std::nullopt, OutputFormat::Protel},
                      FormatNameCase{"footprint", "lib.pretty/logo.KICAD_MOD", std::nullopt, OutputFormat::KiCad},
                      FormatNameCase{"drawing", "logo.Svg", std::nullopt, OutputFormat::Svg},
                      FormatNameCase{"other_extension", "logo.txt", std::nullopt, std::nullopt},
                      FormatNameCase{"extension_only", ".svg", std::nullopt, std::nullopt},
                      FormatNameCase{"hidden_in_folder", "art/.svg", std::nullopt, std::nullopt},
                      FormatNameCase{"name_ends_like_one", "mysvg", std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<FormatNameCase>& info) { return std::string(info.param.name); });

TEST(DrawingFormats, ExtensionsOfTheFormats)
{
    EXPECT_EQ(FormatExtension(OutputFormat::Protel), ".Pcb");
    EXPECT_EQ(FormatExtension(OutputFormat::KiCad), ".kicad_mod");
    EXPECT_EQ(FormatExtension(OutputFormat::Svg), ".svg");
}

std::string SourceFile(const std::string& path)
{
    std::ifstream file(std::string(TESSOVAL_SOURCE_DIR) + "/" + path);
    EXPECT_TRUE(file) << path;
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The text between `from` and the first `to` after it, or nothing.
std::string Between(const std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t start = text.find(from);
    if (start == std::string::npos)
        return {};
    const std::size_t end = text.find(to, start + from.size());
    return end == std::string::npos ? std::string() : text.substr(start + from.size(), end - start - from.size());
}

// The completion offers exactly the table's formats for --format and their extensions for -o; the manual lists
// every format with its extensions under FORMATS and names it where it describes --format.
TEST(FormatTable, IsWhatTheCompletionAndTheManualName)
{
    const std::string completion = SourceFile("completion/tessoval-convert");
    const std::string manual = SourceFile("man/tessoval-convert.1");
    std::string names;
    for (const FormatInfo& row : kFormats)
        names += (names.empty() ? "" : " ") + std::string(row.name);
    EXPECT_EQ(Between(Between(completion, "--format)", ";;"), "compgen -W '", "'"), names);
    const std::string outputNames =
        "|" + Between(Between(completion, "-o | --output)", ";;"), "_filedir '@(", ")'") + "|";
    const std::string formatOption = Between(manual, ".BI \\-\\-format \" F\"", ".TP");
    const std::string formats = Between(manual, ".SH FORMATS", ".SH ");
    ASSERT_FALSE(formatOption.empty());
    ASSERT_FALSE(formats.empty());
    for (const FormatInfo& row : kFormats) {
        // The manual writes a name's hyphens as the minus sign, "kicad\\-board", so they are copied as typed.
        std::string name;
        for (const char c : row.name)
            name += c == '-' ? std::string("\\-") : std::string(1, c);
        std::istringstream lines(formatOption);
        bool named = false;
        for (std::string line; std::getline(lines, line);)
            named = named || line == ".B " + name || line.starts_with(".BR " + name + " ");
        EXPECT_TRUE(named) << name << " in the description of --format";
        EXPECT_NE(formats.find(".BR " + name + " \" (\" " + std::string(row.extensions[0]) + " )"), std::string::npos)
            << name << " under FORMATS";
        for (std::string_view extension : row.extensions) {
            if (extension.empty())
                continue;
            EXPECT_NE(formats.find(std::string(extension)), std::string::npos) << name << " " << extension
                                                                               << " under FORMATS";
            EXPECT_NE(outputNames.find("|" + std::string(extension.substr(1)) + "|"), std::string::npos)
                << extension << " in the completion of -o";
        }
    }
}

struct RefusalCase {
    const char* name;
    OutputFormat format;
    ConversionSettings settings;
    std::int32_t width;
    std::int32_t height;
    const char* message;  // nullptr: accepted
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, ComeBeforeAnyByte)
{
    const RefusalCase& c = GetParam();
    BoardRequest request = Request(c.format, c.settings);
    if (c.message == nullptr) {
        EXPECT_NO_THROW(CheckBoardRequest(c.width, c.height, request));
        return;
    }
    try {
        CheckBoardRequest(c.width, c.height, request);
        FAIL() << "accepted";
    } catch (const BoardError& error) {
        EXPECT_STREQ(error.what(), c.message);
    }
    // The engine refuses the same request with nothing written.
    if (c.width * c.height <= 64) {
        GridPicture picture(std::vector<std::string>(static_cast<std::size_t>(c.height),
                                                     std::string(static_cast<std::size_t>(c.width), '#')));
        StringSink sink;
        EXPECT_THROW(WriteBoard(GridInk(picture), request, sink), BoardError);
        EXPECT_THROW(WriteBoardPixelByPixel(picture, request, sink), BoardError);
        EXPECT_EQ(sink.str(), "");
    }
}

// 1500 mm from the origin is 59055.1 mil: a side of S pixels reaches S t / 2 mil from the centre with its round
// ends.
INSTANTIATE_TEST_SUITE_P(
    Requests, Refusals,
    ::testing::Values(
        RefusalCase{"kicad_width_zero", OutputFormat::KiCad, {1, 0}, 3, 3, "Width 0 cannot be drawn"},
        RefusalCase{"svg_width_zero", OutputFormat::Svg, {1, 0}, 3, 3, "Width 0 cannot be drawn"},
        RefusalCase{"svg_width_100", OutputFormat::Svg, {1, 100}, 3, 3, "Width 100 cannot be drawn"},
        RefusalCase{"kicad_layer_zero", OutputFormat::KiCad, {0, 1}, 3, 3, "Layer 0 has no KiCad layer"},
        RefusalCase{"kicad_layer_15", OutputFormat::KiCad, {15, 1}, 3, 3, "Layer 15 has no KiCad layer"},
        RefusalCase{"svg_layer_13", OutputFormat::Svg, {13, 1}, 3, 3, nullptr},
        RefusalCase{"protel_takes_anything", OutputFormat::Protel, {13, 0}, 32767, 32767, nullptr},
        RefusalCase{"kicad_widest_at_3_mil", OutputFormat::KiCad, {1, 3}, 32767, 1, nullptr},
        RefusalCase{"kicad_widest_at_4_mil", OutputFormat::KiCad, {1, 4}, 32767, 1,
                    "Picture is too large for a KiCad footprint at this width"},
        RefusalCase{"kicad_tallest_at_4_mil", OutputFormat::KiCad, {1, 4}, 1, 32767,
                    "Picture is too large for a KiCad footprint at this width"},
        RefusalCase{"kicad_just_inside_1500_mm", OutputFormat::KiCad, {1, 50}, 2362, 2362, nullptr},
        RefusalCase{"kicad_just_past_1500_mm", OutputFormat::KiCad, {1, 50}, 2, 2363,
                    "Picture is too large for a KiCad footprint at this width"},
        RefusalCase{"svg_largest", OutputFormat::Svg, {1, 99}, 32767, 32767, nullptr}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

struct DecimalCase {
    const char* name;
    std::int64_t numerator;
    int decimals;
    const char* text;
};

void PrintTo(const DecimalCase& c, std::ostream* out) { *out << c.name; }

class Decimals : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(Decimals, AreExactWithoutTrailingZeros)
{
    char text[24];
    const DecimalCase& c = GetParam();
    EXPECT_EQ(std::string(text, PutDecimal(text, c.numerator, c.decimals)), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, Decimals,
    ::testing::Values(DecimalCase{"zero", 0, 4, "0"}, DecimalCase{"one_mil_in_mm", 254, 4, "0.0254"},
                      DecimalCase{"negative", -127, 4, "-0.0127"}, DecimalCase{"trailing_zeros", 127000, 4, "12.7"},
                      DecimalCase{"whole", -30000, 4, "-3"}, DecimalCase{"half", 5, 1, "0.5"},
                      DecimalCase{"no_decimals", 3276700, 0, "3276700"},
                      DecimalCase{"largest_reach", 15000000, 4, "1500"},
                      DecimalCase{"long", -9223372036854775807, 4, "-922337203685477.5807"},
                      DecimalCase{"most_negative", INT64_MIN, 4, "-922337203685477.5808"},
                      DecimalCase{"zeros_after_the_point", 10'203, 6, "0.010203"},
                      DecimalCase{"zeros_inside_and_after", -5'000'100, 6, "-5.0001"},
                      DecimalCase{"nine_decimals", 1'000'000'001, 9, "1.000000001"}),
    [](const ::testing::TestParamInfo<DecimalCase>& info) { return std::string(info.param.name); });

// The picture as the options make it, drawn by hand: '#' ink, '.' background.
std::vector<std::string> Transformed(std::vector<std::string> rows, const ArtworkOptions& options)
{
    for (std::string& row : rows) {
        for (char& pixel : row)
            pixel = (pixel == '#' || (pixel == 'g' && options.threshold >= 1)) != options.negative ? '#' : '.';
        if (options.mirror)
            std::reverse(row.begin(), row.end());
    }
    return rows;
}

struct ArtworkCase {
    const char* name;
    ArtworkOptions options;
};

void PrintTo(const ArtworkCase& c, std::ostream* out) { *out << c.name; }

class Artwork : public ::testing::TestWithParam<ArtworkCase> {};

// Widths around the 64-column words, where mirroring moves columns between words.
TEST_P(Artwork, IsThePictureTransformedByHandInEveryFormat)
{
    const ArtworkOptions& options = GetParam().options;
    std::vector<std::vector<std::string>> pictures = {testing::LetteringRows()};
    for (int width : {1, 2, 63, 64, 65, 127, 128, 130}) {
        std::vector<std::string> rows;
        for (int r = 0; r < 5; ++r) {
            std::string row;
            for (int c = 0; c < width; ++c)
                row += (c * 7 + r * 3) % 5 < 2 || c == width - 1 ? '#' : '.';
            rows.push_back(row);
        }
        pictures.push_back(rows);
    }
    for (const std::vector<std::string>& rows : pictures)
        for (OutputFormat format : {OutputFormat::Protel, OutputFormat::KiCad, OutputFormat::Svg}) {
            const std::string expected = Written(Transformed(rows, options), Request(format, {6, 3}));
            const BoardRequest request = Request(format, {6, 3}, "art", options);
            EXPECT_EQ(PixelByPixel(rows, request), expected) << rows[0].size() << " wide, " << FormatExtension(format);
            // Reading by words, the threshold is the one the picture's ink was found at, which this picture's is
            // not: the request is refused rather than written at another threshold.
            if (options.threshold == 0) {
                EXPECT_EQ(Written(rows, request), expected) << rows[0].size() << " wide, " << FormatExtension(format);
            } else {
                StringSink sink;
                EXPECT_THROW(WriteBoard(GridInk(rows), request, sink), std::invalid_argument);
                EXPECT_EQ(sink.bytesTaken(), 0u);
                EXPECT_THROW(VisitTracks(GridInk(rows), request, [](const Track&) {}), std::invalid_argument);
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    Options, Artwork,
    ::testing::Values(ArtworkCase{"none", {}}, ArtworkCase{"negative", {0, true, false}},
                      ArtworkCase{"mirror", {0, false, true}}, ArtworkCase{"negative_mirror", {0, true, true}},
                      ArtworkCase{"threshold", {1, false, false}},
                      ArtworkCase{"threshold_negative_mirror", {1, true, true}}),
    [](const ::testing::TestParamInfo<ArtworkCase>& info) { return std::string(info.param.name); });

TEST(Artwork, GreyCountsAsInkFromTheThresholdItsBrightnessReaches)
{
    // 'g' is RGB 1, 1, 1: brightness exactly 1.
    const std::vector<std::string> rows = {"#g.", "g#."};
    EXPECT_EQ(PixelByPixel(rows, Request(OutputFormat::Protel, {1, 1}, "art", {0, false, false})),
              PixelByPixel({"#..", ".#."}, Request(OutputFormat::Protel, {1, 1})));
    EXPECT_EQ(PixelByPixel(rows, Request(OutputFormat::Protel, {1, 1}, "art", {1, false, false})),
              PixelByPixel({"##.", "##."}, Request(OutputFormat::Protel, {1, 1})));
}

// The one ink test both ways of reading use: brightness 299 R + 587 G + 114 B against 1000 threshold, at the
// boundary of each channel.
TEST(Artwork, InkIsABrightnessAtMostTheThreshold)
{
    struct Case {
        Colour colour;
        std::uint8_t threshold;
        bool ink;
    };
    const Case cases[] = {
        {0x000000, 0, true},     {0x010101, 0, false},    {0x010101, 1, true},     {0x0000FF, 76, false},
        {0x0000FF, 77, true},    {0x00FF00, 149, false},  {0x00FF00, 150, true},   {0xFF0000, 29, false},
        {0xFF0000, 30, true},    {0xFFFFFF, 254, false},  {0xFFFFFF, 255, true},   {0xFF000000, 255, false},
        {0xFFFFFFFF, 255, false}, {0x01000000, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsInk(c.colour, c.threshold), c.ink) << std::hex << c.colour << std::dec << " at " << +c.threshold;
}

TEST(Artwork, ReversedBitsAreTheWordReadBackwards)
{
    EXPECT_EQ(ReverseBits(0), 0u);
    EXPECT_EQ(ReverseBits(1), std::uint64_t{1} << 63);
    EXPECT_EQ(ReverseBits(0xF00000000000000Fu), 0xF00000000000000Fu);
    EXPECT_EQ(ReverseBits(0x0123456789ABCDEFu), 0xF7B3D591E6A2C480u);
}

}  // namespace
}  // namespace tessoval
