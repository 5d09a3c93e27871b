// Lengths, pitches and the layers' names in the formats.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shapes/Size.h"
#include "formats/LayerNames.h"

namespace tessoval {
namespace {

// An empty optional means that the text is refused.
struct LengthCase {
    const char* text;
    std::optional<Nanometres> nanometres;
};

TEST(Length, UnitsAndExactDecimals)
{
    // Without a unit the number is in millimetres, and one mil is 25 400 nm. Halves round up:
    // 0.0000005 mm is half a nanometre and gives 1, while 0.0000004999 gives 0. Signs, exponents
    // and blanks are refused, and so is 99999999999999 mm, which would be about 10^20 nm and too
    // large for 64 bits.
    const LengthCase cases[] = {
        {"25mm", 25'000'000},       {"25", 25'000'000},       {"2mil", 50'800},     {"0.5in", 12'700'000},
        {"1IN", 25'400'000},        {"0.0508MM", 50'800},     {"3.", 3'000'000},    {".5", 500'000},
        {"0.000001", 1},            {"0.0000005", 1},          {"0.0000004999", 0},  {"0.1mil", 2'540},
        {"0.00001mil", 0},          {"1000", 1'000'000'000},  {"", std::nullopt},   {"mm", std::nullopt},
        {"-1mm", std::nullopt},     {"1e3", std::nullopt},    {"1.2.3", std::nullopt}, {" 1", std::nullopt},
        {"1 mm", std::nullopt},     {"1cm", std::nullopt},    {"0", std::nullopt},  {"99999999999999", std::nullopt},
    };
    for (const LengthCase& c : cases) {
        std::optional<Nanometres> expected = c.nanometres;
        // The table keeps 0 to mark lengths that round down to nothing. For the caller they are
        // refused like bad text.
        if (expected == Nanometres{0})
            expected = std::nullopt;  // rounds to nothing: no length
        EXPECT_EQ(ParseLength(c.text), expected) << c.text;
    }
}

TEST(Pitch, EachChoiceAndItsLimits)
{
    using Kind = SizeChoice::Kind;
    // The last argument is the line width in mil, so 6 × 25 400 = 152 400 nm, and the 600 pixels
    // play no part.
    EXPECT_EQ(PitchOf({Kind::Width, 0, 0}, 600, 6), 152'400);
    EXPECT_EQ(PitchOf({Kind::Pitch, 50'000, 0}, 600, 6), 50'000);
    // 25 mm over 600 pixels: 41 666.67 nm, rounded to the nanometre.
    EXPECT_EQ(PitchOf({Kind::Size, 25'000'000, 0}, 600, 6), 41'667);
    EXPECT_EQ(PitchOf({Kind::Size, 25'000'000, 0}, 3, 6), 8'333'333);
    // No width (a picture without ink, cropped): nothing to size, the width's pitch.
    EXPECT_EQ(PitchOf({Kind::Size, 25'000'000, 0}, 0, 6), 152'400);
    // One inch over 600 dots is 42 333.33 nm, rounded down.
    EXPECT_EQ(PitchOf({Kind::Dpi, 0, 600}, 600, 6), 42'333);
    // One dot per inch lands exactly on the upper limit, which is still allowed, as is the lower
    // limit of 1 000 below.
    EXPECT_EQ(PitchOf({Kind::Dpi, 0, 1}, 1, 6), 25'400'000);
    EXPECT_EQ(PitchOf({Kind::Pitch, 1'000, 0}, 1, 1), 1'000);
    for (const SizeChoice& outside : {SizeChoice{Kind::Pitch, 999, 0}, SizeChoice{Kind::Pitch, 25'400'001, 0},
                                      SizeChoice{Kind::Size, 1'000'000, 0}, SizeChoice{Kind::Dpi, 0, 25'500},
                                      SizeChoice{Kind::Size, 26'000'000, 0}}) {
        try {
            // 26 mm is too large only when spread over one pixel, since over 1001 pixels it would
            // give about 25 974 nm and pass. The 1 mm size needs the 1001 pixels to fall to 999
            // nm, and 25 500 dpi gives about 996.
            PitchOf(outside, outside.kind == Kind::Size && outside.length > 25'400'000 ? 1 : 1001, 1);
            ADD_FAILURE() << "pitch accepted";
        } catch (const SizeError& error) {
            EXPECT_STREQ(error.what(), "Pitch must be between 0.001 mm and 25.4 mm");
        }
    }
}

TEST(Pitch, MillimetresAreExactDecimals)
{
    EXPECT_EQ(MillimetreText(25'000'000), "25");
    EXPECT_EQ(MillimetreText(50'800), "0.0508");
    EXPECT_EQ(MillimetreText(1), "0.000001");
    // All six decimals are kept where they are needed, while trailing zeros and a bare decimal
    // point are dropped.
    EXPECT_EQ(MillimetreText(24'999'975), "24.999975");
    EXPECT_EQ(MillimetreText(-152'400), "-0.1524");
}

TEST(LayerNames, KiCadNamesAndTheirSpellings)
{
    // Upper and lower case do not matter, and the silkscreen and drawing layers are accepted under
    // a short and a long spelling.
    const std::pair<const char*, LayerCode> names[] = {
        {"F.Cu", 1},       {"in1.cu", 2},     {"In4.Cu", 5},       {"B.CU", 6},          {"F.SilkS", 7},
        {"b.silks", 8},    {"In5.Cu", 9},     {"In6.Cu", 10},      {"Edge.Cuts", 11},    {"Dwgs.User", 12},
        {"F.Mask", 13},    {"b.mask", 14},    {"F.Silkscreen", 7}, {"b.silkscreen", 8},  {"User.Drawings", 12},
    };
    for (const auto& [name, code] : names)
        EXPECT_EQ(LayerOfKiCadName(name), code) << name;
    // The name must match whole: a trailing blank is not trimmed, and neither a layer title nor a
    // bare code counts as a name.
    for (const char* unknown : {"", "F.Cu ", "In7.Cu", "F.Paste", "Top Layer", "1"})
        EXPECT_EQ(LayerOfKiCadName(unknown), std::nullopt) << unknown;
    // Every code's own name reads back as that code, and the list for messages names them all.
    for (LayerCode code = 1; code <= 14; ++code) {
        EXPECT_EQ(LayerOfKiCadName(KiCadLayerName(code)), code);
        // The blank makes sure that a complete name was found and not the start of a longer one,
        // so the list needs a blank after each of these names.
        EXPECT_NE(std::string(KiCadLayerNames()).find(std::string(KiCadLayerName(code)) + " "), std::string::npos);
    }
    EXPECT_EQ(KiCadLayerName(15), "");
}

TEST(LayerNames, DrawingAndGerberNames)
{
    // The drawing name is the KiCad name in capitals with the dot turned into an underscore.
    EXPECT_EQ(DxfLayerName(1), "F_CU");
    EXPECT_EQ(DxfLayerName(2), "IN1_CU");
    EXPECT_EQ(DxfLayerName(7), "F_SILKS");
    EXPECT_EQ(DxfLayerName(11), "EDGE_CUTS");
    EXPECT_EQ(DxfLayerName(12), "DWGS_USER");
    EXPECT_EQ(DxfLayerName(14), "B_MASK");
    EXPECT_EQ(DxfLayerName(0), "");
    EXPECT_EQ(LayerTitle(1), "Top Layer");
    EXPECT_EQ(LayerTitle(13), "Top Solder");
    EXPECT_EQ(LayerTitle(14), "Bottom Solder");
    // Only the outer copper layers 1 and 6 are shown with a mask. A silkscreen layer such as 7 has
    // none.
    EXPECT_EQ(MaskOf(1), LayerCode{13});
    EXPECT_EQ(MaskOf(6), LayerCode{14});
    EXPECT_EQ(MaskOf(7), std::nullopt);
    // Layers 2 and 6 have a polarity but an empty function, while the outline and drawing layers
    // have a function but no polarity. The two masks are the negative ones.
    const std::tuple<LayerCode, const char*, const char*> gerber[] = {
        {1, "Copper,L1,Top", "Positive"},  {6, "", "Positive"},        {2, "", "Positive"},
        {7, "Legend,Top", "Positive"},     {8, "Legend,Bot", "Positive"}, {13, "Soldermask,Top", "Negative"},
        {14, "Soldermask,Bot", "Negative"}, {11, "Profile,NP", ""},    {12, "OtherDrawing,Comment", ""},
        {0, "", ""},
    };
    for (const auto& [code, function, polarity] : gerber) {
        EXPECT_EQ(GerberFileFunction(code), function) << code;
        EXPECT_EQ(GerberFilePolarity(code), polarity) << code;
    }
}

}  // namespace
}  // namespace tessoval
