// One artwork on several layers from the command line: the three ways in, what each is refused beside, and what
// the board of several layers holds in each format.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/ConverterRun.h"
#include "tests/support/TestFolder.h"

namespace tessoval {
namespace {

namespace fs = std::filesystem;
using testing::FileText;
using testing::RunConverter;

// 6 x 4 pictures: copper, silkscreen partly over it, and one a row taller.
constexpr const char* kCopper = "P1\n6 4\n1 1 0 0 0 0\n1 1 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 1\n";
constexpr const char* kSilk = "P1\n6 4\n0 1 1 1 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n";
constexpr const char* kTall = "P1\n6 5\n1 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n";

class LayeredArt : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testing::TestFolder("tessoval-layered");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::ofstream(folder_ / "cu.pbm") << kCopper;
        std::ofstream(folder_ / "silk.pbm") << kSilk;
        std::ofstream(folder_ / "tall.pbm") << kTall;
        // Black, white, a green just nearer white than black, and a transparent pixel, in a colour picture.
        std::ofstream(folder_ / "key.svg")
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0.1016mm\" height=\"0.0254mm\" viewBox=\"0 0 4 1\">"
               "<rect x=\"0\" y=\"0\" width=\"1\" height=\"1\" fill=\"#000000\"/>"
               "<rect x=\"1\" y=\"0\" width=\"1\" height=\"1\" fill=\"#ffffff\"/>"
               "<rect x=\"2\" y=\"0\" width=\"1\" height=\"1\" fill=\"#808080\"/></svg>";
        std::ofstream(folder_ / "plain.svg")
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/"
               "inkscape\" width=\"4\" height=\"2\"><g inkscape:groupmode=\"layer\" inkscape:label=\"Art\">"
               "<rect width=\"2\" height=\"2\"/></g></svg>";
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::vector<std::string> files() const { return testing::FileNamesIn(folder_); }
    std::string text(const char* name) const { return FileText(folder_ / name); }

    fs::path folder_;
};

struct RefusedCase {
    const char* name;
    const char* arguments;
    const char* message;
    int exitCode = 2;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.arguments; }

class RefusedArtwork : public LayeredArt, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedArtwork, IsRefusedAndWritesNothing)
{
    const testing::ConverterRun run = RunConverter(folder_, GetParam().arguments);
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    std::string expected = std::string("tessoval-convert: ") + GetParam().message + "\n";
    if (GetParam().exitCode == 2)
        expected += "Try 'tessoval-convert --help'.\n";
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(files(), (std::vector<std::string>{"cu.pbm", "key.svg", "plain.svg", "silk.pbm", "tall.pbm"}));
}

#define KEY_FORM " (COLOUR=LAYER[+LAYER...], COLOUR #rrggbb, LAYER a KiCad layer name or none)"
#define NAMES "F.Cu, B.Cu, In1.Cu .. In6.Cu, F.SilkS, B.SilkS, F.Mask, B.Mask, Edge.Cuts, Dwgs.User, Drills"

INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedArtwork,
    ::testing::Values(
        RefusedCase{"sizes_differ", "--art F.Cu=cu.pbm --art F.SilkS=tall.pbm -o art.svg",
                    "All pictures of one artwork must be one size: cu.pbm is 6 x 4, tall.pbm 6 x 5", 1},
        RefusedCase{"layer_twice", "--art F.Cu=cu.pbm --art f.cu=silk.pbm -o art.svg",
                    "--art names F.Cu twice: one picture a layer"},
        RefusedCase{"unknown_layer", "--art F.Gold=cu.pbm -o art.svg",
                    "unknown layer 'F.Gold' (the layers of an artwork: " NAMES ")"},
        RefusedCase{"drills_layer_of_two_pictures", "--layer Drills cu.pbm silk.pbm",
                    "--layer Drills takes one picture of holes"},
        RefusedCase{"drills_in_protel", "--art F.Cu=cu.pbm --art Drills=silk.pbm -o art.pcb",
                    "A Protel board holds no drills"},
        RefusedCase{"art_without_picture", "--art F.Cu= -o art.svg", "--art takes LAYER=PICTURE, not 'F.Cu='"},
        RefusedCase{"art_with_layer", "--art F.Cu=cu.pbm --layer 7 -o art.svg",
                    "--art names each layer: give no --layer with it"},
        RefusedCase{"art_with_text", "--art F.Cu=cu.pbm --text Hi -o art.svg", "--art reads pictures, not --text"},
        RefusedCase{"art_with_pads", "--art F.Cu=cu.pbm --pads 1 -o art.kicad_mod",
                    "--pads makes the copper of one layer pads: give it --layer F.Cu or B.Cu, not --art"},
        RefusedCase{"art_beside_a_picture", "--art F.Cu=cu.pbm silk.pbm -o art.svg",
                    "--art gives every picture: give no PICTURE beside it"},
        RefusedCase{"art_without_output", "--art F.Cu=cu.pbm --art F.SilkS=silk.pbm",
                    "--art needs -o: an artwork of several pictures has no one name to write to"},
        RefusedCase{"two_ways", "--art F.Cu=cu.pbm --svg-layers plain.svg -o art.svg",
                    "--art, --colours and --svg-layers each give the artwork: give one"},
        RefusedCase{"gerber_of_several", "--art F.Cu=cu.pbm --art F.SilkS=silk.pbm --format gerber -o -",
                    "A Gerber set is one file a layer: give -o a name, not -"},
        RefusedCase{"protel_mask", "--art F.Cu=cu.pbm --art F.Mask=silk.pbm -o art.Pcb",
                    "A Protel board has no F.Mask layer"},
        RefusedCase{"key_without_equals", "--colours '#000000F.Cu' key.svg -o art.svg",
                    "colour key item '#000000F.Cu' has no '='" KEY_FORM},
        RefusedCase{"key_short_colour", "--colours '#000000=F.Cu,#fff=F.SilkS' key.svg -o art.svg",
                    "colour key item '#fff=F.SilkS' has no colour #rrggbb" KEY_FORM},
        RefusedCase{"key_unknown_layer", "--colors '#000000=F.Cu+F.Gold' key.svg -o art.svg",
                    "colour key item '#000000=F.Cu+F.Gold' names an unknown layer" KEY_FORM},
        RefusedCase{"key_empty_item", "--colours '#000000=F.Cu,' key.svg -o art.svg",
                    "colour key item '' has no '='" KEY_FORM},
        RefusedCase{"key_none_and_layer", "--colours '#000000=none+F.Cu' key.svg -o art.svg",
                    "colour key item '#000000=none+F.Cu' names none and a layer" KEY_FORM},
        RefusedCase{"threshold_with_colours", "--colours '#000000=F.Cu' --threshold 9 key.svg -o art.svg",
                    "--threshold does not go with --colours: the key decides which pixels go to which layer"},
        RefusedCase{"negative_with_colours", "--colours '#000000=F.Cu' --negative key.svg -o art.svg",
                    "--negative does not go with --colours: the key decides which pixels go to which layer"},
        RefusedCase{"colours_with_layer", "--colours '#000000=F.Cu' --layer 1 key.svg -o art.svg",
                    "--colours names each layer: give no --layer with it"},
        RefusedCase{"colours_of_two", "--colours '#000000=F.Cu' key.svg cu.pbm",
                    "--colours takes one picture, not 2"},
        RefusedCase{"svg_layers_of_a_bitmap", "--svg-layers cu.pbm -o art.svg",
                    "--svg-layers reads the Inkscape layers of an SVG picture, not cu.pbm"},
        RefusedCase{"svg_without_board_layer", "--svg-layers plain.svg -o art.svg",
                    "plain.svg: No Inkscape layer of this SVG is named after a board layer (" NAMES ")", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayeredArt, OnePictureWritesTheBytesOfItsLayer)
{
    fs::create_directories(folder_ / "one");
    fs::create_directories(folder_ / "two");
    std::ofstream(folder_ / "grey.pgm") << "P2\n3 2\n255\n0 100 200\n255 50 150\n";
    for (const char* format : {"art.kicad_mod", "art.svg", "art.dxf", "art.kicad_pcb", "art.gbr"}) {
        for (const std::string options : {"", " --negative", " --mirror --crop", " --threshold 120 --negative"}) {
            const std::string picture = options.find("threshold") != std::string::npos ? "grey.pgm" : "cu.pbm";
            ASSERT_EQ(RunConverter(folder_, "--art F.SilkS=" + picture + options + " --force -o one/" + format)
                          .exitCode,
                      0);
            ASSERT_EQ(RunConverter(folder_, "--layer F.SilkS " + picture + options + " --force -o two/" + format)
                          .exitCode,
                      0);
            EXPECT_EQ(text((std::string("one/") + format).c_str()), text((std::string("two/") + format).c_str()))
                << format << options;
        }
    }
    ASSERT_EQ(RunConverter(folder_, "--art F.SilkS=cu.pbm --shapes tracks -o one/t.Pcb").exitCode, 0);
    ASSERT_EQ(RunConverter(folder_, "--layer F.SilkS cu.pbm -o two/t.Pcb").exitCode, 0);
    EXPECT_EQ(text("one/t.Pcb"), text("two/t.Pcb"));
    ASSERT_EQ(RunConverter(folder_, "--art F.Cu=cu.pbm --mask -o one/m.kicad_mod").exitCode, 0);
    ASSERT_EQ(RunConverter(folder_, "--layer F.Cu --mask cu.pbm -o two/m.kicad_mod").exitCode, 0);
    EXPECT_EQ(text("one/m.kicad_mod"), text("two/m.kicad_mod"));
}

// The layers a footprint's polygons are on, in the file's order, each once a run of polygons.
std::vector<std::string> PolygonLayers(const std::string& footprint)
{
    std::vector<std::string> layers;
    const std::regex polygon(R"re(\n +\) \(layer "([^"]+)"\))re");
    for (std::sregex_iterator at(footprint.begin(), footprint.end(), polygon), end; at != end; ++at)
        if (layers.empty() || layers.back() != (*at)[1].str())
            layers.push_back((*at)[1].str());
    return layers;
}

TEST_F(LayeredArt, EveryLayerGoesIntoTheOneFileBottomUp)
{
    const testing::ConverterRun run =
        RunConverter(folder_, "--art F.SilkS=silk.pbm --art B.Cu=cu.pbm --art F.Cu=cu.pbm --mask -o art.kicad_mod");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(PolygonLayers(text("art.kicad_mod")),
              (std::vector<std::string>{"B.Mask", "B.Cu", "F.Cu", "F.Mask", "F.SilkS"}));
    // Silk over the copper's two top-left pixels: one of them (column 1, row 0) went.
    EXPECT_NE(run.out.find("art.kicad_mod: 5 layers, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("art.kicad_mod: 1 silkscreen pixels cut where the mask is open\n"), std::string::npos)
        << run.out;

    ASSERT_EQ(RunConverter(folder_, "--art F.SilkS=silk.pbm --art In1.Cu=cu.pbm -o art.kicad_pcb").exitCode, 0);
    const std::string board = text("art.kicad_pcb");
    EXPECT_NE(board.find("(2 \"In2.Cu\" signal)"), std::string::npos) << "a board of four copper layers";
    EXPECT_NE(board.find("gr_rect"), std::string::npos) << "without Edge.Cuts art, the rectangle outline";
    ASSERT_EQ(RunConverter(folder_, "--art Edge.Cuts=cu.pbm --art F.Cu=silk.pbm -o edge.kicad_pcb").exitCode, 0);
    EXPECT_EQ(text("edge.kicad_pcb").find("gr_rect"), std::string::npos) << "the art's Edge.Cuts is the outline";
}

TEST_F(LayeredArt, ProtelTracksGoOnEachLayersNumber)
{
    ASSERT_EQ(RunConverter(folder_, "--art F.SilkS=silk.pbm --art B.Cu=cu.pbm -o art.Pcb").exitCode, 0);
    const std::string board = text("art.Pcb");
    std::vector<std::string> layers;
    const std::regex record("CT\r\n-?\\d+ -?\\d+ -?\\d+ -?\\d+ \\d+ (\\d+) 1\r\n");
    for (std::sregex_iterator at(board.begin(), board.end(), record), end; at != end; ++at)
        if (layers.empty() || layers.back() != (*at)[1].str())
            layers.push_back((*at)[1].str());
    EXPECT_EQ(layers, (std::vector<std::string>{"6", "7"}));  // B.Cu, then F.SilkS: bottom up
}

TEST_F(LayeredArt, DxfHasEachLayerOfTheArtwork)
{
    ASSERT_EQ(RunConverter(folder_, "--art F.SilkS=silk.pbm --art F.Cu=cu.pbm -o art.dxf").exitCode, 0);
    const std::string drawing = text("art.dxf");
    EXPECT_NE(drawing.find("0\nLAYER\n2\nF_CU\n"), std::string::npos);
    EXPECT_NE(drawing.find("0\nLAYER\n2\nF_SILKS\n"), std::string::npos);
    EXPECT_NE(drawing.find("70\n2\n"), std::string::npos) << "two layers in the table";
}

TEST_F(LayeredArt, MirrorAndCropTakeAllPlanesAlike)
{
    // The copper's ink spans columns 0..5 and rows 0..3, the silk's columns 1..3 of row 0: the union is the
    // whole picture, so a crop keeps every plane 6 x 4 and each in its place.
    ASSERT_EQ(RunConverter(folder_, "--art F.SilkS=silk.pbm --art F.Cu=cu.pbm -o full.svg").exitCode, 0);
    ASSERT_EQ(RunConverter(folder_, "--art F.SilkS=silk.pbm --art F.Cu=cu.pbm --crop -o crop.svg").exitCode, 0);
    EXPECT_EQ(text("full.svg"), text("crop.svg"));
    // Silk alone crops to its own box: 3 x 1.
    std::ofstream(folder_ / "blank.pbm") << "P1\n6 4\n0 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n";
    const testing::ConverterRun cropped =
        RunConverter(folder_, "--art F.SilkS=silk.pbm --art F.Cu=blank.pbm --crop -o small.svg");
    EXPECT_NE(cropped.out.find("0.0762 x 0.0254 mm"), std::string::npos) << cropped.out;
    // Mirrored, both planes turn about the same axis: the silk's columns 1..3 become 2..4.
    ASSERT_EQ(RunConverter(folder_, "--art F.SilkS=silk.pbm --art F.Cu=cu.pbm --mirror -o mirror.svg").exitCode, 0);
    const std::string mirrored = text("mirror.svg");
    EXPECT_NE(mirrored.find("<path d=\"M0.0508 0H0.127V0.0254H0.0508Z\""), std::string::npos) << mirrored;
    EXPECT_NE(mirrored.find("<path d=\"M0.1016 0H0.1524V0.0508H0.1016Z\""), std::string::npos) << mirrored;
}

TEST_F(LayeredArt, AnArtworkWithoutInkIsWrittenWithAWarning)
{
    std::ofstream(folder_ / "blank.pbm") << "P1\n6 4\n0 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n";
    const testing::ConverterRun run = RunConverter(folder_, "--art F.Cu=blank.pbm --art F.SilkS=blank.pbm -o art.svg");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "tessoval-convert: art.svg: warning: No ink on any layer of the artwork\n");
    EXPECT_NE(text("art.svg").find("inkscape:label=\"F.SilkS\""), std::string::npos) << "every layer, empty too";
    EXPECT_EQ(RunConverter(folder_, "--art F.Cu=cu.pbm --art F.SilkS=blank.pbm -o two.svg").err, "");
}

TEST_F(LayeredArt, ColoursGoToTheNearestItemOfTheKey)
{
    // Black to copper, white to silkscreen; grey 128 is as near white as black is not: nearer white (distance
    // 3 * 127^2 against 3 * 128^2). The SVG's fourth pixel is transparent: no layer.
    const testing::ConverterRun run =
        RunConverter(folder_, "--colours '#000000=F.Cu,#ffffff=F.SilkS+Dwgs.User' key.svg -o art.svg");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string drawing = text("art.svg");
    const auto group = [&drawing](const std::string& name) {
        const std::size_t at = drawing.find("inkscape:label=\"" + name + "\"");
        return at == std::string::npos ? std::string() : drawing.substr(at, drawing.find("</g>", at) - at);
    };
    EXPECT_NE(group("F.Cu").find("d=\"M0 0H0.0254V0.0254H0Z\""), std::string::npos) << drawing;
    EXPECT_EQ(group("F.Cu").find("<path", group("F.Cu").find("<path") + 1), std::string::npos)
        << "the transparent pixel is on no layer: " << drawing;
    EXPECT_NE(group("F.SilkS").find("d=\"M0.0254 0H0.0762V0.0254H0.0254Z\""), std::string::npos) << drawing;
    const auto shapes = [&group](const std::string& name) {
        const std::string text = group(name);
        return text.substr(text.find('>'));
    };
    EXPECT_EQ(shapes("F.SilkS"), shapes("Dwgs.User")) << "one colour, two layers";
    // A tie goes to the first item: grey 128 between #000000 and #ffffff is no tie, but between two alike it is.
    ASSERT_EQ(RunConverter(folder_, "--colours '#808080=B.SilkS,#808080=F.SilkS' key.svg -o tie.svg").exitCode, 0);
    EXPECT_NE(text("tie.svg").find("inkscape:label=\"B.SilkS\""), std::string::npos);
    const std::string tie = text("tie.svg");
    EXPECT_NE(tie.substr(tie.find("B.SilkS")).find("M0 0H0.0762V0.0254H0Z"), std::string::npos) << tie;
}

TEST_F(LayeredArt, SvgLayersLeftOutAreNamed)
{
    std::ofstream(folder_ / "layers.svg")
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
           "width=\"0.1016mm\" height=\"0.0508mm\" viewBox=\"0 0 4 2\">"
           "<g inkscape:groupmode=\"layer\" inkscape:label=\"Sketch\"><rect width=\"4\" height=\"2\"/></g>"
           "<g inkscape:groupmode=\"layer\" inkscape:label=\"F.Cu\" style=\"opacity:1;display:none\">"
           "<rect width=\"1\" height=\"1\" fill=\"#fff\"/></g>"
           "<g inkscape:groupmode=\"layer\" inkscape:label=\"B.SilkS\" transform=\"translate(2,1)\">"
           "<rect width=\"1\" height=\"1\"/></g></svg>";
    const testing::ConverterRun run = RunConverter(folder_, "--svg-layers layers.svg -o art.svg");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "tessoval-convert: layers.svg: note: layer 'Sketch' is not named after a board layer: "
                       "left out\n");
    const std::string drawing = text("art.svg");
    // White is ink too: what the drawing covers, on a layer hidden while it was drawn as well. The transform
    // holds.
    EXPECT_NE(drawing.find("d=\"M0 0H0.0254V0.0254H0Z\""), std::string::npos) << drawing;
    EXPECT_NE(drawing.find("d=\"M0.0508 0.0254H0.0762V0.0508H0.0508Z\""), std::string::npos) << drawing;
    EXPECT_LT(drawing.find("B.SilkS"), drawing.find("F.Cu")) << "bottom up";
}

}  // namespace
}  // namespace tessoval
