// Copper regions as KiCad custom pads: the footprint's and the board's bytes (the anchor on the square of the
// region's first pixel, the primitive's corners from its centre, holes cut in, the copper and its mask opening as
// the pad's layers), the net a board declares and its pads carry, the form they need, and the pad numbers and net
// names refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "formats/KiCadForms.h"
#include "formats/KiCadWriter.h"
#include "tests/support/GridPicture.h"

namespace tessoval {
namespace {

// Small pictures drawn as rows of text are turned into KiCad files and the bytes compared. A
// Padded value holds one case, RequestOf makes a BoardRequest of it, and Written runs WriteBoard
// and returns the file as a string that the tests compare or search. Refusals are mostly tested
// through CheckShapesAndMask, which needs no picture. The defaults describe an accepted footprint
// of one L-shaped region, so a test names just the fields it changes, in the order in which they
// are declared here.
struct Padded {
    std::vector<std::string> rows = {"##", "#."};
    OutputFormat format = OutputFormat::KiCad;
    LayerCode layer = 1;
    // In nanometres: 100'000 is 0.1 mm a pixel, so a pixel's centre lies 0.05 from its edges in
    // the written text.
    std::int64_t pitch = 100'000;
    // One number for the whole picture: separate regions become separate pads that share it.
    // Without a value no pads are asked for.
    std::optional<std::string> pads = "1";
    std::optional<std::string> net = std::nullopt;
    // Left empty, the oldest form that can hold the request is written, which is release 7 once
    // pads are asked for.
    std::optional<std::int32_t> kicad = std::nullopt;
    bool mask = false;
};

BoardRequest RequestOf(const Padded& made)
{
    BoardRequest request({made.layer, 2}, made.format, "art");
    // The same for each case, because pads are made from outlined regions; the last test shows
    // tracks refused.
    request.shapes = ShapeKind::Outlines;
    request.size = {SizeChoice::Kind::Pitch, made.pitch, 0};
    request.pads = made.pads;
    request.net = made.net;
    request.kicad = made.kicad;
    request.mask = made.mask;
    return request;
}

// A BoardError from WriteBoard passes through to the caller, so a case refused by mistake fails
// its test instead of giving an empty text.
std::string Written(const Padded& made)
{
    testing::GridPicture picture(made.rows);
    StringSink sink;
    WriteBoard(testing::GridInk(picture), RequestOf(made), sink);
    return sink.str();
}

// The search resumes one character after each match, not after its end, so overlapping matches
// count too: "aa" is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(Pads, AFootprintOfOneRegionIsOnePadAnchoredOnItsFirstPixel)
{
    // The default picture is 2 by 2 pixels, 0.2 mm wide and centred on the origin, so its first
    // pixel spans -0.1 to 0 and has its centre at -0.05. The corners are measured from that
    // centre, not from the origin: the right edge at 0.1 is written as 0.1 + 0.05 = 0.15. The
    // whole text is compared, so a changed space or line order fails as well.
    EXPECT_EQ(Written({.pads = "A-1", .mask = true}),
              "(footprint \"art\" (version 20221018) (generator tessoval)\n"
              "  (layer \"F.Cu\")\n"
              "  (attr board_only exclude_from_pos_files exclude_from_bom allow_soldermask_bridges)\n"
              "  (fp_text reference \"REF**\" (at 0 0) (layer \"F.SilkS\") hide\n"
              "    (effects (font (size 1 1) (thickness 0.15)))\n"
              "  )\n"
              "  (fp_text value \"art\" (at 0 0) (layer \"F.Fab\") hide\n"
              "    (effects (font (size 1 1) (thickness 0.15)))\n"
              "  )\n"
              "  (pad \"A-1\" smd custom (at -0.05 -0.05) (size 0.1 0.1) (layers \"F.Cu\" \"F.Mask\")\n"
              "    (options (clearance outline) (anchor rect))\n"
              "    (primitives\n"
              "      (gr_poly (pts\n"
              "          (xy -0.05 -0.05) (xy 0.15 -0.05) (xy 0.15 0.05) (xy 0.05 0.05) (xy 0.05 0.15) "
              "(xy -0.05 0.15)\n"
              "        ) (width 0) (fill yes))\n"
              "    )\n"
              "  )\n"
              ")\n");
}

TEST(Pads, AnOddPitchGivesAnAnchorOfAWholeNanometreInsideThePixel)
{
    // A pitch of 100001 nm: the anchor is 100000 nm wide, its centre 50000 nm from the pixel's top-left corner.
    const std::string text = Written({.rows = {"#"}, .pitch = 100'001});
    // The anchor's width is rounded down to an even number of nanometres, so that half of it is
    // whole: 100001 gives 100000.
    EXPECT_NE(text.find("(pad \"1\" smd custom (at 0 0) (size 0.1 0.1) (layers \"F.Cu\")\n"), std::string::npos)
        << text;
    // The polygon keeps the full pitch although the anchor does not: from -50000 to 50001 nm is
    // 100001. The anchor ends at 50000, one nanometre inside the right and bottom edges, so it
    // adds no copper beyond the pixel.
    EXPECT_NE(text.find("(xy -0.05 -0.05) (xy 0.050001 -0.05) (xy 0.050001 0.050001) (xy -0.05 0.050001)\n"),
              std::string::npos)
        << text;
}

TEST(Pads, EachRegionIsOnePadWithItsHolesCutInOnTheCopperAlone)
{
    // A ring with a hole, a speck, and a bar on bottom copper: three pads, no polygon, no paste.
    const std::string text = Written({.rows = {"###.#", "#.#..", "###.#", ".....", "####."}, .layer = 6,
                                      .mask = true});
    // Four regions: the ring, the single pixels at the right end of the first and third rows,
    // which do not touch each other, and the bar in the last row.
    EXPECT_EQ(Count(text, "(pad \"1\" smd custom"), 4u);
    EXPECT_EQ(Count(text, "(layers \"B.Cu\" \"B.Mask\")"), 4u);
    EXPECT_EQ(Count(text, "(fp_poly"), 0u);
    EXPECT_EQ(Count(text, "Paste"), 0u);
    // The ring's pad: its outer loop, a cut down to the hole and round it, and back: 4 + 2 + 4 corners.
    const std::size_t ring = text.find("(at -0.2 -0.2)");
    ASSERT_NE(ring, std::string::npos) << text;
    // Cut off at the end of this pad's polygon, so that the corners of the other pads are not
    // counted.
    const std::string pad = text.substr(ring, text.find("(width 0)", ring) - ring);
    EXPECT_EQ(Count(pad, "(xy "), 10u) << pad;
    // The hole spans 0.05 to 0.15 both ways from the anchor's centre. These are its top right and
    // top left corners, in the order in which the cut outline passes them.
    EXPECT_NE(pad.find("(xy 0.15 0.05) (xy 0.05 0.05)\n"), std::string::npos) << pad;
}

TEST(Pads, ABoardDeclaresTheNetAndEveryPadCarriesIt)
{
    // Two pixels with a gap give two regions, so the net must appear on two pads.
    const std::string text = Written({.rows = {"#.#"}, .format = OutputFormat::KiCadBoard, .net = "GND"});
    EXPECT_NE(text.find("  (net 0 \"\")\n  (net 1 \"GND\")\n  (footprint \"art\""), std::string::npos) << text;
    // The options are indented by six spaces, not four as in a footprint file, because the board
    // nests the footprint one level deeper. The attributes checked below move in by two spaces for
    // the same reason.
    EXPECT_EQ(Count(text, "(layers \"F.Cu\") (net 1 \"GND\")\n      (options (clearance outline) (anchor rect))"),
              2u)
        << text;
    EXPECT_NE(text.find("    (attr board_only exclude_from_pos_files exclude_from_bom allow_soldermask_bridges)\n"),
              std::string::npos);
    // A backslash is doubled, as KiCad reads it back; other characters stay as they are.
    const std::string quoted = Written({.format = OutputFormat::KiCadBoard, .net = "地\\线 1"});
    // Twice: once where the board declares the net and once on the pad of the single default
    // region.
    EXPECT_EQ(Count(quoted, "(net 1 \"地\\\\线 1\")"), 2u) << quoted;
    // Without a net the pads carry none, and the board declares only KiCad's empty one.
    const std::string bare = Written({.format = OutputFormat::KiCadBoard});
    EXPECT_EQ(Count(bare, "(net "), 1u);
    // A board of pads has identifiers of its own.
    EXPECT_NE(bare.substr(bare.find("(tstamp ")), Written({.format = OutputFormat::KiCadBoard, .pads = "2"})
                                                      .substr(bare.find("(tstamp ")));
}

TEST(Pads, NeedKiCad7sFormAndEachLaterFormHoldsTheSamePads)
{
    // Pads alone raise the oldest usable form from 6 to 7; the same request without them is
    // content with 6.
    EXPECT_EQ(OldestKiCadFormFor(RequestOf({})), kOldestKiCadWithPads);
    EXPECT_EQ(kOldestKiCadWithPads, 7);
    EXPECT_EQ(OldestKiCadFormFor(RequestOf({.pads = std::nullopt})), 6);
    // A request that names no release must give the same bytes as one that names the oldest
    // fitting release.
    EXPECT_EQ(Written({}), Written({.kicad = 7}));
    EXPECT_THROW(CheckShapesAndMask(RequestOf({.kicad = 6})), BoardError);
    try {
        CheckShapesAndMask(RequestOf({.format = OutputFormat::KiCadBoard, .kicad = 6}));
    } catch (const BoardError& error) {
        // A board is refused in the same words, since its pads sit inside a footprint as well.
        EXPECT_STREQ(error.what(), "This footprint needs KiCad 7's form or a later one");
    }
    // Gives the text of each pad up to the end of its polygon, so that pads can be compared
    // between forms whose surrounding text differs.
    const auto pads = [](const std::string& text) {
        std::vector<std::string> lines;
        for (std::size_t at = text.find("(pad "); at != std::string::npos; at = text.find("(pad ", at + 1))
            lines.push_back(text.substr(at, text.find("(width 0) (fill yes))", at) - at));
        return lines;
    };
    for (const OutputFormat format : {OutputFormat::KiCad, OutputFormat::KiCadBoard}) {
        // A ring and a separate pixel, which make two pads. The net is set for the board alone,
        // because a footprint with a net is refused.
        const Padded made{.rows = {"###", "#.#", "###", "...", "..#"}, .format = format,
                          .net = format == OutputFormat::KiCadBoard ? std::optional<std::string>("GND")
                                                                    : std::nullopt,
                          .mask = true};
        // No release is named here, so this is the form of release 7 that the later ones are
        // measured against.
        const std::vector<std::string> oldest = pads(Written(made));
        EXPECT_EQ(oldest.size(), 2u);
        for (const KiCadForm& form : KiCadForms()) {
            if (form.release < 7)
                continue;
            Padded in = made;
            in.kicad = form.release;
            const std::string text = Written(in);
            SCOPED_TRACE(text);
            EXPECT_EQ(pads(text), oldest);
            EXPECT_NE(text.find("(version " + std::string(form.version) + ")"), std::string::npos);
            // From KiCad 8 the attributes follow the fields, before the pads.
            EXPECT_LT(text.find("(attr "), text.find("(pad "));
            // Where the value is not written as a property, find gives npos, no position is
            // greater, and the comparison is false, as form.fields must then be.
            EXPECT_EQ(text.find("(attr ") > text.find("(property \"Value\""), form.fields);
            // A pad's primitive is written alike in every form that holds pads; KiCad 9 brought its "(fill yes)"
            // to the drawn polygons.
            std::string rest = text;
            // The pad polygons' ends are taken out of a copy first; otherwise their "(fill yes)"
            // would be mistaken for the token of a later release.
            for (std::size_t at = rest.find(kPadPolygonEnd); at != std::string::npos; at = rest.find(kPadPolygonEnd))
                rest.erase(at, kPadPolygonEnd.size());
            for (const KiCadForm& later : KiCadForms()) {
                for (std::string_view token : later.introduced) {
                    // An empty token is passed over because find matches an empty string at
                    // position 0, which would fail each form. The newest form has no later
                    // release, so nothing is tested for it here.
                    if (later.release > form.release && !token.empty()) {
                        EXPECT_EQ(rest.find(token), std::string::npos) << token;
                    }
                }
            }
        }
    }
}

TEST(Pads, NumbersAndNetNamesAreCheckedByTheirRules)
{
    // The last one has exactly 16 characters, the longest allowed; the list below has the same
    // with one more.
    for (const char* number : {"1", "GND", "a_b-9.x", "0123456789abcdef"})
        EXPECT_EQ(PadNumberFault(number), std::nullopt) << number;
    for (const char* number : {"", "A 1", "0123456789abcdefg", "é", "1\"", "a/b", "\t1"})
        EXPECT_EQ(PadNumberFault(number), "A pad number is 1 to 16 ASCII letters, digits, '_', '-' or '.', not '" +
                                              std::string(number) + "'")
            << number;
    // 64 characters but 128 bytes in UTF-8, which shows that the limit counts characters. One "x"
    // more makes 65 and is refused below.
    const std::string sixtyFour = [] {
        std::string name;
        for (int i = 0; i < 64; ++i)
            name += "é";
        return name;
    }();
    for (const std::string& name : {std::string("GND"), std::string("地线"), std::string("/a b\\c{}'"), sixtyFour,
                                    std::string("+3V3")})
        EXPECT_EQ(NetNameFault(name), std::nullopt) << name;
    // Among these are an empty name, a delete character, a control character that takes two bytes
    // in UTF-8, a byte that UTF-8 never uses and a three-byte character cut short after two bytes.
    for (const std::string& name : {std::string(), sixtyFour + "x", std::string("G\"ND"), std::string("G\tND"),
                                    std::string("G\nND"), std::string("\x7f"), std::string("\xc2\x85"),
                                    std::string("G\xffND"), std::string("\xe5\x9c")})
        EXPECT_NE(NetNameFault(name), std::nullopt) << name;
}

// The case's name goes into the trace of a failure, and the message is compared whole.
struct RefusedPads {
    const char* name;
    Padded made;
    const char* message;
};

TEST(Pads, WhatCannotHoldPadsIsRefusedSayingWhy)
{
    // Each case changes the accepted defaults just enough to break one rule, so the message shows
    // which rule refused it.
    const RefusedPads cases[] = {
        {"silkscreen", {.layer = 7}, "Pads go on top or bottom copper"},
        {"inner copper", {.layer = 2}, "Pads go on top or bottom copper"},
        {"mask layer", {.layer = 13}, "Pads go on top or bottom copper"},
        {"svg", {.format = OutputFormat::Svg}, "Pads are KiCad's: --pads goes with kicad and kicad-board, not svg"},
        {"gerber", {.format = OutputFormat::Gerber},
         "Pads are KiCad's: --pads goes with kicad and kicad-board, not gerber"},
        {"dxf", {.format = OutputFormat::Dxf}, "Pads are KiCad's: --pads goes with kicad and kicad-board, not dxf"},
        {"bad number", {.pads = "1 2"}, "A pad number is 1 to 16 ASCII letters, digits, '_', '-' or '.', not '1 2'"},
        {"net without pads", {.format = OutputFormat::KiCadBoard, .pads = std::nullopt, .net = "GND"},
         "--net names the net of the pads: give --pads too"},
        {"net in a footprint", {.net = "GND"}, "A footprint holds no net: --net goes with kicad-board"},
        {"bad net", {.format = OutputFormat::KiCadBoard, .net = "a\"b"},
         "A net's name is 1 to 64 printable characters of UTF-8, without '\"' or a control character"},
    };
    for (const RefusedPads& refused : cases) {
        SCOPED_TRACE(refused.name);
        try {
            CheckShapesAndMask(RequestOf(refused.made));
            // This records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "not refused";
        } catch (const BoardError& error) {
            EXPECT_STREQ(error.what(), refused.message);
        }
    }
    // The default case drawn as tracks, with the size choice put back to its default: pads need
    // regions.
    BoardRequest tracks = RequestOf({});
    tracks.shapes = ShapeKind::Tracks;
    tracks.size = {};
    EXPECT_THROW(CheckShapesAndMask(tracks), BoardError);
    // Nothing reaches the sink of a request refused.
    testing::GridPicture picture({"#"});
    StringSink sink;
    // WriteBoard makes the same check itself, before its first byte, so a caller that skipped
    // CheckShapesAndMask gets no partial file.
    EXPECT_THROW(WriteBoard(testing::GridInk(picture), RequestOf({.layer = 7}), sink), BoardError);
    EXPECT_EQ(sink.str(), "");
}

}  // namespace
}  // namespace tessoval
