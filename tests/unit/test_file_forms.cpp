// The KiCad form of each release, the whole board, and the AutoCAD 2000 drawing: each form holds none of the tokens
// a later form brought and the same geometry as every other; the oldest form is the default and the file of
// before; the board is placed, sized and identified as the table of formats says; the AutoCAD 2000 drawing holds
// R12's loops with its units, or a hatch a region.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "formats/KiCadBoardWriter.h"
#include "formats/KiCadForms.h"
#include "tests/support/GridPicture.h"

namespace tessoval {
namespace {

// A ring with a hole and a speck: every kind of loop the writers meet.
const std::vector<std::string> kRingAndSpeck = {"####..", "#..#.#", "####.."};

struct Made {
    std::vector<std::string> rows = kRingAndSpeck;
    OutputFormat format = OutputFormat::KiCad;
    LayerCode layer = 7;
    ShapeKind shapes = ShapeKind::Outlines;
    std::optional<std::int32_t> kicad = std::nullopt;
    DxfForm dxf = DxfForm::R12;
    bool mask = false;
    std::string name = "ring";
};

std::string Written(const Made& made)
{
    BoardRequest request({made.layer, 2}, made.format, made.name);
    request.shapes = made.shapes;
    if (made.shapes == ShapeKind::Outlines)
        request.size = {SizeChoice::Kind::Pitch, 100'000, 0};
    request.kicad = made.kicad;
    request.dxf = made.dxf;
    request.mask = made.mask;
    testing::GridPicture picture(made.rows);
    StringSink sink;
    WriteBoard(testing::GridInk(picture), request, sink);
    return sink.str();
}

// Every file the KiCad writers make in a form: footprints and boards, outlines (filled, and loops on Edge.Cuts)
// and tracks, with a mask opening.
std::vector<std::pair<std::string, std::string>> KiCadFiles(std::int32_t release)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (OutputFormat format : {OutputFormat::KiCad, OutputFormat::KiCadBoard}) {
        const std::string kind = format == OutputFormat::KiCad ? "footprint" : "board";
        files.emplace_back(kind + " outlines", Written({.format = format, .layer = 1, .kicad = release, .mask = true}));
        files.emplace_back(kind + " outline", Written({.format = format, .layer = 11, .kicad = release}));
        files.emplace_back(kind + " tracks", Written({.format = format, .layer = 1, .shapes = ShapeKind::Tracks,
                                                      .kicad = release, .mask = true}));
    }
    return files;
}

// The geometry of a KiCad file: every point, line end, placement and origin, in the order written.
std::vector<std::string> Geometry(const std::string& text)
{
    static const std::regex kPoint(R"(\((xy|start|end|at|aux_axis_origin) [-0-9. ]+\))");
    std::vector<std::string> points;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kPoint); it != std::sregex_iterator(); ++it)
        points.push_back(it->str());
    return points;
}

TEST(KiCadForms, EachFormHoldsItsOwnTokensAndNoneOfALaterForm)
{
    for (const KiCadForm& form : KiCadForms()) {
        for (const auto& [what, text] : KiCadFiles(form.release)) {
            SCOPED_TRACE("KiCad " + std::to_string(form.release) + " " + what);
            EXPECT_NE(text.find("(version " + std::string(form.version) + ")"), std::string::npos);
            EXPECT_NE(text.find(form.generator), std::string::npos);
            for (const KiCadForm& later : KiCadForms()) {
                if (later.release <= form.release)
                    continue;
                for (std::string_view token : later.introduced) {
                    if (!token.empty()) {
                        EXPECT_EQ(text.find(token), std::string::npos) << "KiCad " << later.release << "'s " << token;
                    }
                }
            }
            // The form's own tokens where the file has what they write: a width, a filled or unfilled polygon, a
            // hidden text.
            EXPECT_NE(text.find(form.widthOpen), std::string::npos);
            EXPECT_NE(text.find(form.hidden), std::string::npos);
            if (what.ends_with("outlines")) {
                EXPECT_NE(text.find(form.filled), std::string::npos);
            }
            if (what.ends_with("outline")) {
                EXPECT_NE(text.find(form.unfilled), std::string::npos);
            }
            if (what.starts_with("board")) {
                EXPECT_NE(text.find(form.idOpen), std::string::npos);
            }
        }
    }
}

TEST(KiCadForms, EveryFormHoldsTheSameGeometry)
{
    const auto oldest = KiCadFiles(kOldestKiCad);
    for (const KiCadForm& form : KiCadForms()) {
        const auto files = KiCadFiles(form.release);
        ASSERT_EQ(files.size(), oldest.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE("KiCad " + std::to_string(form.release) + " " + files[i].first);
            EXPECT_EQ(Geometry(files[i].second), Geometry(oldest[i].second));
            EXPECT_GT(Geometry(files[i].second).size(), 4u);
        }
    }
}

TEST(KiCadForms, TheDefaultIsTheOldestFormThatHoldsTheFile)
{
    EXPECT_EQ(OldestKiCadFormFor(BoardRequest({1, 1}, OutputFormat::KiCad)), 6);
    for (OutputFormat format : {OutputFormat::KiCad, OutputFormat::KiCadBoard})
        for (ShapeKind shapes : {ShapeKind::Outlines, ShapeKind::Tracks})
            EXPECT_EQ(Written({.format = format, .shapes = shapes}),
                      Written({.format = format, .shapes = shapes, .kicad = 6}));
    // KiCad 6's form is the footprint of before, to the byte.
    const std::string footprint = Written({.layer = 7, .shapes = ShapeKind::Tracks, .kicad = 6});
    EXPECT_EQ(footprint.substr(0, footprint.find("  (fp_line")),
              "(footprint \"ring\" (version 20211014) (generator tessoval)\n"
              "  (layer \"F.Cu\")\n"
              "  (attr board_only exclude_from_pos_files exclude_from_bom)\n"
              "  (fp_text reference \"REF**\" (at 0 0) (layer \"F.SilkS\") hide\n"
              "    (effects (font (size 1 1) (thickness 0.15)))\n"
              "  )\n"
              "  (fp_text value \"ring\" (at 0 0) (layer \"F.Fab\") hide\n"
              "    (effects (font (size 1 1) (thickness 0.15)))\n"
              "  )\n");
}

TEST(KiCadForms, KiCadNinesFootprintIsWrittenAsKiCadNineWritesIt)
{
    const std::string footprint = Written({.layer = 11, .kicad = 9});
    EXPECT_EQ(footprint.substr(0, footprint.find("  (fp_poly")),
              "(footprint \"ring\" (version 20241229) (generator \"tessoval\") (generator_version \"2.0\")\n"
              "  (layer \"F.Cu\")\n"
              "  (property \"Reference\" \"REF**\" (at 0 0) (layer \"F.SilkS\") (hide yes)\n"
              "    (effects (font (size 1 1) (thickness 0.15)))\n"
              "  )\n"
              "  (property \"Value\" \"ring\" (at 0 0) (layer \"F.Fab\") (hide yes)\n"
              "    (effects (font (size 1 1) (thickness 0.15)))\n"
              "  )\n"
              "  (attr board_only exclude_from_pos_files exclude_from_bom)\n");
    EXPECT_NE(footprint.find("    ) (layer \"Edge.Cuts\") (stroke (width 0.1) (type solid)) (fill no))\n"),
              std::string::npos);
    EXPECT_TRUE(footprint.ends_with("  (embedded_fonts no)\n)\n"));
}

TEST(KiCadForms, AReleaseWithoutAFormIsRefused)
{
    for (std::int32_t release : {5, 10}) {
        BoardLayout layout;
        layout.width = layout.height = 1;
        layout.layer = 1;
        layout.trackWidth = 1;
        layout.kicad = release;
        EXPECT_THROW(KiCadWriter::check(layout), BoardError) << release;
    }
}

TEST(KiCadBoard, TheArtSitsAtTheSheetsCentreInsideAnOutlineOneMillimetreOut)
{
    // 6 x 3 pixels of 0.1 mm: the picture runs 148.2 .. 148.8 mm across, 104.85 .. 105.15 mm down.
    const std::string board = Written({.format = OutputFormat::KiCadBoard, .layer = 1});
    EXPECT_TRUE(board.starts_with("(kicad_pcb (version 20211014) (generator tessoval)\n"));
    EXPECT_NE(board.find("    (pad_to_mask_clearance 0)\n    (aux_axis_origin 148.2 105.15)\n"), std::string::npos);
    EXPECT_NE(board.find("  (footprint \"ring\" (layer \"F.Cu\") (tstamp "), std::string::npos);
    EXPECT_NE(board.find("    (at 148.5 105)\n"), std::string::npos);
    EXPECT_NE(board.find("    (fp_text reference \"LOGO1\" (at 0 0) (layer \"F.Fab\") hide\n"), std::string::npos);
    EXPECT_NE(board.find("  (gr_rect (start 147.2 103.85) (end 149.8 106.15) (layer \"Edge.Cuts\") (width 0.1) "
                         "(fill none) (tstamp "),
              std::string::npos);
    EXPECT_TRUE(board.ends_with("))\n)\n"));
    // Art on Edge.Cuts is the outline itself.
    EXPECT_EQ(Written({.format = OutputFormat::KiCadBoard, .layer = 11}).find("(gr_rect"), std::string::npos);
}

TEST(KiCadBoard, TheCopperLayersAreAsManyAsTheArtsLayerNeeds)
{
    struct Case {
        LayerCode layer;
        int copper;
    };
    for (const Case& c : {Case{1, 2}, Case{6, 2}, Case{7, 2}, Case{11, 2}, Case{13, 2}, Case{2, 4}, Case{3, 4},
                          Case{4, 6}, Case{5, 6}, Case{9, 8}, Case{10, 8}}) {
        EXPECT_EQ(CopperLayersFor(c.layer), c.copper) << c.layer;
        for (std::int32_t release : {6, 9}) {
            const std::string board = Written({.format = OutputFormat::KiCadBoard, .layer = c.layer, .kicad = release});
            const std::string layers = board.substr(board.find("  (layers\n"), board.find("  (setup") -
                                                                                     board.find("  (layers\n"));
            int signal = 0;
            for (std::size_t at = layers.find(" signal)"); at != std::string::npos;
                 at = layers.find(" signal)", at + 1))
                ++signal;
            EXPECT_EQ(signal, c.copper) << c.layer << " in KiCad " << release;
            if (c.copper > 2) {
                EXPECT_NE(layers.find(release == 9 ? "(" + std::to_string(2 * c.copper - 2) + " \"In" +
                                                         std::to_string(c.copper - 2) + ".Cu\" signal)"
                                                   : "(" + std::to_string(c.copper - 2) + " \"In" +
                                                         std::to_string(c.copper - 2) + ".Cu\" signal)"),
                          std::string::npos)
                    << layers;
            }
            EXPECT_NE(layers.find(release == 9 ? "(2 \"B.Cu\" signal)" : "(31 \"B.Cu\" signal)"), std::string::npos);
            EXPECT_NE(layers.find(release == 9 ? "(35 \"F.Fab\" user)" : "(49 \"F.Fab\" user)"), std::string::npos);
        }
    }
}

TEST(KiCadBoard, TheSameConversionGivesTheSameIdentifiersAndAnotherOthers)
{
    static const std::regex kId(R"re(\((tstamp|uuid) "?([0-9a-f-]+)"?\))re");
    const auto ids = [](const std::string& text) {
        std::vector<std::string> found;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), kId); it != std::sregex_iterator(); ++it)
            found.push_back((*it)[2]);
        return found;
    };
    const Made made{.format = OutputFormat::KiCadBoard, .layer = 1, .kicad = 8};
    const std::string board = Written(made);
    EXPECT_EQ(Written(made), board);
    const std::vector<std::string> first = ids(board);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first[0], first[1]);
    static const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (const std::string& id : first)
        EXPECT_TRUE(std::regex_match(id, kUuid)) << id;
    Made renamed = made;
    renamed.name = "logo";
    Made other = made;
    other.rows = {"##", "##"};
    for (const Made& another : {renamed, other}) {
        const std::vector<std::string> second = ids(Written(another));
        ASSERT_EQ(second.size(), 2u);
        EXPECT_NE(second[0], first[0]);
        EXPECT_NE(second[1], first[1]);
    }
}

// The group code and value pairs of a DXF text.
std::vector<std::pair<std::string, std::string>> DxfPairs(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t codeEnd = text.find('\n', at);
        const std::size_t valueEnd = text.find('\n', codeEnd + 1);
        if (codeEnd == std::string::npos || valueEnd == std::string::npos)
            break;
        std::string code = text.substr(at, codeEnd - at);
        code.erase(0, code.find_first_not_of(' '));
        pairs.emplace_back(code, text.substr(codeEnd + 1, valueEnd - codeEnd - 1));
        at = valueEnd + 1;
    }
    return pairs;
}

// The loops of a drawing, each the text of its points, in the order written: R12's POLYLINE vertices, AutoCAD
// 2000's LWPOLYLINE points or a hatch's paths.
std::vector<std::string> DxfLoops(const std::string& text, const std::string& entity)
{
    std::vector<std::string> loops;
    std::string current;       // the entity the pairs belong to
    bool points = false;       // its pairs are a loop's points
    for (const auto& [code, value] : DxfPairs(text)) {
        if (code == "0") {
            current = value;
            if (value == entity && entity != "HATCH")
                loops.emplace_back();
            points = (value == "LWPOLYLINE" && entity == value) || (value == "VERTEX" && entity == "POLYLINE");
            continue;
        }
        if (current == "HATCH" && entity == "HATCH") {
            if (code == "92") {
                loops.emplace_back();
                points = true;
            } else if (code == "97") {
                points = false;
            }
        }
        if (points && (code == "10" || code == "20"))
            loops.back() += value + (code == "10" ? "," : " ");
    }
    return loops;
}

TEST(Dxf2000, HoldsTheLoopsOfR12WithItsUnitsAndHandlesOfItsOwn)
{
    for (const bool mask : {false, true}) {
        const Made r12{.format = OutputFormat::Dxf, .layer = 1, .mask = mask};
        Made r2000 = r12;
        r2000.dxf = DxfForm::R2000;
        const std::string old = Written(r12);
        const std::string drawing = Written(r2000);
        EXPECT_TRUE(old.starts_with("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"));
        EXPECT_TRUE(drawing.starts_with("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n"));
        EXPECT_NE(drawing.find("9\n$INSUNITS\n70\n4\n"), std::string::npos);
        EXPECT_TRUE(drawing.ends_with("0\nENDSEC\n0\nEOF\n"));
        const std::vector<std::string> loops = DxfLoops(drawing, "LWPOLYLINE");
        EXPECT_EQ(loops, DxfLoops(old, "POLYLINE"));
        EXPECT_EQ(loops.size(), mask ? 6u : 3u);
        // Every handle once, each section of the version there.
        std::set<std::string> handles;
        std::vector<std::string> sections;
        const auto pairs = DxfPairs(drawing);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (pairs[i].first == "5" || pairs[i].first == "105") {
                EXPECT_TRUE(handles.insert(pairs[i].second).second) << pairs[i].second;
            }
            if (pairs[i].first == "2" && i > 0 && pairs[i - 1].second == "SECTION")
                sections.push_back(pairs[i].second);
        }
        EXPECT_EQ(sections, (std::vector<std::string>{"HEADER", "CLASSES", "TABLES", "BLOCKS", "ENTITIES", "OBJECTS"}));
        EXPECT_NE(drawing.find("0\nLAYER\n5\n20\n330\n2\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n"
                               "2\nF_CU\n"),
                  std::string::npos);
        EXPECT_EQ(drawing.find("F_MASK") != std::string::npos, mask);
    }
}

TEST(Dxf2000, AHatchARegionBoundedByItsLoopsButOnTheBoardOutline)
{
    const Made r12{.format = OutputFormat::Dxf, .layer = 7};
    Made hatched = r12;
    hatched.dxf = DxfForm::R2000Hatch;
    const std::string drawing = Written(hatched);
    EXPECT_EQ(drawing.find("LWPOLYLINE"), std::string::npos);
    // The speck ends first, then the ring: its outer loop and its hole.
    const std::vector<std::string> paths = DxfLoops(drawing, "HATCH");
    EXPECT_EQ(paths, DxfLoops(Written(r12), "POLYLINE"));
    std::size_t hatches = 0;
    for (std::size_t at = drawing.find("0\nHATCH\n"); at != std::string::npos; at = drawing.find("0\nHATCH\n", at + 1))
        ++hatches;
    EXPECT_EQ(hatches, 2u);
    EXPECT_NE(drawing.find("100\nAcDbHatch\n10\n0.0\n20\n0.0\n30\n0.0\n210\n0.0\n220\n0.0\n230\n1.0\n2\nSOLID\n"
                           "70\n1\n71\n0\n91\n2\n92\n3\n"),
              std::string::npos);
    EXPECT_NE(drawing.find("97\n0\n75\n0\n76\n1\n98\n0\n"), std::string::npos);
    // On Edge.Cuts the loops stay loops.
    Made outline = hatched;
    outline.layer = 11;
    const std::string edge = Written(outline);
    EXPECT_EQ(edge.find("HATCH"), std::string::npos);
    EXPECT_EQ(DxfLoops(edge, "LWPOLYLINE").size(), 3u);
}

}  // namespace
}  // namespace tessoval
