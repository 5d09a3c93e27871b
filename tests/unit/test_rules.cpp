// The board maker's rules in pixel space: the sweeps against the definition checked point by point, a table of
// small artworks with known thin strokes and gaps for every preset's numbers, the places and their boxes, the
// inside corners, the grown mask, and the report a conversion gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/BoardRules.h"
#include "engine/Engine.h"
#include "formats/FabRules.h"
#include "formats/Formats.h"
#include "formats/LayerNames.h"
#include "shapes/Outlines.h"
#include "shapes/Rules.h"
#include "io/OutputSink.h"
#include "tests/support/GridPicture.h"

namespace tessoval {
namespace {

// '#' set, anything else clear.
BitPlane Plane(const std::vector<std::string>& rows)
{
    BitPlane plane(static_cast<std::int32_t>(rows.empty() ? 0 : rows[0].size()),
                   static_cast<std::int32_t>(rows.size()));
    for (std::int32_t r = 0; r < plane.height(); ++r)
        for (std::int32_t c = 0; c < plane.width(); ++c)
            if (rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#')
                plane.set(c, r);
    return plane;
}

BitPlane Blank(std::int32_t w, std::int32_t h) { return BitPlane(w, h); }

void Fill(BitPlane& plane, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    for (std::int32_t r = top; r <= bottom; ++r)
        for (std::int32_t c = left; c <= right; ++c)
            plane.set(c, r);
}

std::vector<std::string> Rows(const BitPlane& plane)
{
    std::vector<std::string> rows;
    for (std::int32_t r = 0; r < plane.height(); ++r) {
        std::string row;
        for (std::int32_t c = 0; c < plane.width(); ++c)
            row += plane.at(c, r) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// The definition, point by point in half pixels: a centre on the half-pixel grid is a disc's when no square of a
// not-material pixel (outside the picture too, where it is not material) lies nearer than the radius; a material
// pixel fails when no such centre lies within the radius of its middle.
BitPlane TooThinByDefinition(const BitPlane& material, bool outsideIsMaterial, DiscRule rule)
{
    const std::int64_t w = material.width();
    const std::int64_t h = material.height();
    const auto isMaterial = [&](std::int64_t c, std::int64_t r) {
        if (c < 0 || r < 0 || c >= w || r >= h)
            return outsideIsMaterial;
        return material.at(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r));
    };
    const double t = std::sqrt(static_cast<double>(rule.width2) / static_cast<double>(rule.pitch2));
    const std::int64_t reach = static_cast<std::int64_t>(t) + 3;
    BitPlane failing(material.width(), material.height());
    std::vector<char> valid(static_cast<std::size_t>((2 * w + 4 * reach + 1) * (2 * h + 4 * reach + 1)));
    const std::int64_t span = 2 * w + 4 * reach + 1;
    for (std::int64_t j = -2 * reach; j <= 2 * h + 2 * reach; ++j)
        for (std::int64_t i = -2 * reach; i <= 2 * w + 2 * reach; ++i) {
            bool fits = true;
            for (std::int64_t y = j / 2 - reach - 1; y <= j / 2 + reach + 1 && fits; ++y)
                for (std::int64_t x = i / 2 - reach - 1; x <= i / 2 + reach + 1 && fits; ++x) {
                    if (isMaterial(x, y))
                        continue;
                    const std::int64_t dx = std::max<std::int64_t>({0, 2 * x - i, i - 2 * x - 2});
                    const std::int64_t dy = std::max<std::int64_t>({0, 2 * y - j, j - 2 * y - 2});
                    if (static_cast<__int128>(rule.pitch2) * (dx * dx + dy * dy) < rule.width2)
                        fits = false;
                }
            // Far outside the picture nothing that matters is decided.
            valid[static_cast<std::size_t>((j + 2 * reach) * span + i + 2 * reach)] = fits;
        }
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            if (!material.at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)))
                continue;
            bool covered = false;
            for (std::int64_t j = 2 * y + 1 - 2 * reach; j <= 2 * y + 1 + 2 * reach && !covered; ++j)
                for (std::int64_t i = 2 * x + 1 - 2 * reach; i <= 2 * x + 1 + 2 * reach && !covered; ++i) {
                    const std::int64_t dx = i - 2 * x - 1;
                    const std::int64_t dy = j - 2 * y - 1;
                    if (static_cast<__int128>(rule.pitch2) * (dx * dx + dy * dy) <= rule.width2 &&
                        valid[static_cast<std::size_t>((j + 2 * reach) * span + i + 2 * reach)])
                        covered = true;
                }
            if (!covered)
                failing.set(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
        }
    // Kept where a line of failing pixels through it, across or down, meets not-material at both ends.
    BitPlane kept(material.width(), material.height());
    const auto fails = [&](std::int64_t c, std::int64_t r) {
        return c >= 0 && r >= 0 && c < w && r < h && failing.at(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r));
    };
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            if (!fails(x, y))
                continue;
            const int directions[2][2] = {{1, 0}, {0, 1}};
            for (const auto& d : directions) {
                std::int64_t c = x, r = y;
                while (fails(c, r))
                    c += d[0], r += d[1];
                const bool end = !isMaterial(c, r);
                c = x, r = y;
                while (fails(c, r))
                    c -= d[0], r -= d[1];
                if (end && !isMaterial(c, r))
                    kept.set(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
            }
        }
    return kept;
}

TEST(RulesSweep, EqualsTheDefinitionOnRandomArtAtManyRatios)
{
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        const std::int32_t w = 5 + static_cast<std::int32_t>(random() % 70);  // across a word's edge too
        const std::int32_t h = 4 + static_cast<std::int32_t>(random() % 12);
        BitPlane art(w, h);
        // Blobs and lines, so that both thin and thick places occur.
        for (int blob = 0; blob < 6; ++blob) {
            const std::int32_t left = static_cast<std::int32_t>(random() % w);
            const std::int32_t top = static_cast<std::int32_t>(random() % h);
            Fill(art, left, top, std::min(w - 1, left + static_cast<std::int32_t>(random() % 8)),
                 std::min(h - 1, top + static_cast<std::int32_t>(random() % 6)));
        }
        for (int dot = 0; dot < 10; ++dot)
            art.set(static_cast<std::int32_t>(random() % w), static_cast<std::int32_t>(random() % h));
        const DiscRule rule{static_cast<std::int64_t>(1 + random() % 40), static_cast<std::int64_t>(1 + random() % 3)};
        for (bool outside : {false, true}) {
            const BitPlane& material = outside ? art.inverted() : art;
            const BitPlane fast = TooThin(material, outside, rule, 1 + round % 4);
            EXPECT_EQ(Rows(fast), Rows(TooThinByDefinition(material, outside, rule)))
                << "round " << round << " t² " << rule.width2 << "/" << rule.pitch2 << " outside " << outside;
        }
    }
}

TEST(RulesSweep, RowsOfFewAndOfManyFailingPixelsOverSeveralWordsEqualTheDefinition)
{
    // Thick blocks with a few hairlines and corners (rows of few failing pixels, read run by run), bands of noise
    // (rows of many), and rows with none between them, across several words and in chunks of rows on threads.
    std::mt19937 random(11);
    for (int round = 0; round < 24; ++round) {
        const std::int32_t w = 130 + static_cast<std::int32_t>(random() % 200);
        const std::int32_t h = 20 + static_cast<std::int32_t>(random() % 25);
        BitPlane art(w, h);
        for (int block = 0; block < 4; ++block) {
            const std::int32_t left = static_cast<std::int32_t>(random() % w);
            const std::int32_t top = static_cast<std::int32_t>(random() % h);
            Fill(art, left, top, std::min(w - 1, left + 6 + static_cast<std::int32_t>(random() % 40)),
                 std::min(h - 1, top + 5 + static_cast<std::int32_t>(random() % 10)));
        }
        for (int line = 0; line < 3; ++line) {
            const std::int32_t c = static_cast<std::int32_t>(random() % w);
            const std::int32_t r = static_cast<std::int32_t>(random() % h);
            if (line % 2 == 0)
                Fill(art, c, r, std::min(w - 1, c + 30), r);
            else
                Fill(art, c, r, c, std::min(h - 1, r + 12));
        }
        if (round % 2 == 0) {
            const std::int32_t top = static_cast<std::int32_t>(random() % h);
            for (std::int32_t r = top; r < std::min(h, top + 4); ++r)
                for (std::int32_t c = 0; c < w; ++c)
                    if (random() % 2 == 0)
                        art.set(c, r);
        }
        const DiscRule rule{static_cast<std::int64_t>(2 + random() % 30), static_cast<std::int64_t>(1 + random() % 2)};
        for (bool outside : {false, true}) {
            const BitPlane& material = outside ? art.inverted() : art;
            const std::vector<std::string> expected = Rows(TooThinByDefinition(material, outside, rule));
            for (int jobs : {1, 4})
                EXPECT_EQ(Rows(TooThin(material, outside, rule, jobs)), expected)
                    << "round " << round << " t² " << rule.width2 << "/" << rule.pitch2 << " outside " << outside
                    << " jobs " << jobs;
        }
    }
}

TEST(RulesSweep, ArtFarApartOnAWideGroundEqualsTheDefinition)
{
    // The sweep reads only the words near mixed material: art at both ends of a wide picture, and ink at its edge.
    BitPlane art(1500, 30);
    Fill(art, 3, 4, 40, 6);
    Fill(art, 1300, 10, 1302, 25);
    Fill(art, 1320, 2, 1499, 29);
    art.set(700, 15);
    for (bool outside : {false, true}) {
        const BitPlane& material = outside ? art.inverted() : art;
        for (DiscRule rule : {DiscRule::Of(3, 1), DiscRule{20, 1}})
            EXPECT_EQ(Rows(TooThin(material, outside, rule, 3)), Rows(TooThinByDefinition(material, outside, rule)))
                << outside << " " << rule.width2;
    }
}

TEST(RulesSweep, TheSameOnEveryNumberOfThreads)
{
    std::mt19937 random(3);
    BitPlane art(700, 300);
    for (int blob = 0; blob < 400; ++blob) {
        const std::int32_t left = static_cast<std::int32_t>(random() % 700);
        const std::int32_t top = static_cast<std::int32_t>(random() % 300);
        Fill(art, left, top, std::min(699, left + static_cast<std::int32_t>(random() % 30)),
             std::min(299, top + static_cast<std::int32_t>(random() % 12)));
    }
    for (bool outside : {false, true}) {
        const BitPlane& material = outside ? art.inverted() : art;
        const std::vector<std::string> one = Rows(TooThin(material, outside, DiscRule::Of(7, 2), 1));
        EXPECT_NE(std::count(one.begin(), one.end(), std::string(700, '.')), 300);
        for (int jobs : {2, 5, 16})
            EXPECT_EQ(Rows(TooThin(material, outside, DiscRule::Of(7, 2), jobs)), one) << jobs;
    }
}

TEST(RulesSweep, AStraightStrokeKPixelsWidePassesExactlyWhenKTimesThePitchReachesTheWidth)
{
    for (std::int64_t width : {100'000, 101'600, 150'000, 152'400, 75'000}) {
        for (std::int32_t k = 1; k <= 6; ++k) {
            BitPlane bar = Blank(40, 20);
            Fill(bar, 3, 5, 36, 5 + k - 1);
            const std::int64_t least = (width + k - 1) / k;  // the least pitch with k p >= width
            EXPECT_FALSE(TooThin(bar, false, DiscRule::Of(width, least)).any()) << width << " " << k;
            EXPECT_TRUE(TooThin(bar, false, DiscRule::Of(width, least - 1)).any()) << width << " " << k;
            // The gap of k pixels between two blocks alike.
            BitPlane blocks = Blank(40, 30);
            Fill(blocks, 0, 0, 39, 9);
            Fill(blocks, 0, 10 + k, 39, 29);
            EXPECT_FALSE(TooThin(blocks.inverted(), true, DiscRule::Of(width, least)).any()) << width << " " << k;
            EXPECT_TRUE(TooThin(blocks.inverted(), true, DiscRule::Of(width, least - 1)).any()) << width << " " << k;
        }
    }
}

// An artwork of the table: its ink, the test (strokes on the ink, gaps on the background), and the places it must
// give with a rule three pixels wide; nothing else.
struct Artwork {
    const char* name;
    bool gaps;
    std::vector<std::string> rows;
    std::vector<PlaceBox> places;
};

std::vector<Artwork> Artworks()
{
    std::vector<Artwork> table;
    {
        Artwork a{"a line one pixel too thin", false, {}, {{3, 10, 36, 11}}};
        BitPlane art = Blank(40, 20);
        Fill(art, 0, 0, 39, 4);  // a block the rule is met in
        Fill(art, 3, 10, 36, 11);
        a.rows = Rows(art);
        table.push_back(a);
    }
    {
        Artwork a{"a line exactly at the rule", false, {}, {}};
        BitPlane art = Blank(40, 20);
        Fill(art, 3, 10, 36, 12);
        a.rows = Rows(art);
        table.push_back(a);
    }
    {
        Artwork a{"a diagonal line three pixels across its rows", false, {}, {{1, 2, 21, 20}}};
        BitPlane art = Blank(24, 24);
        for (std::int32_t r = 2; r <= 20; ++r)
            Fill(art, r - 1, r, r + 1, r);
        a.rows = Rows(art);
        table.push_back(a);
    }
    {
        Artwork a{"a gap exactly at the rule", true, {}, {}};
        BitPlane art = Blank(30, 20);
        Fill(art, 0, 0, 12, 19);
        Fill(art, 16, 0, 29, 19);
        a.rows = Rows(art);
        table.push_back(a);
    }
    {
        Artwork a{"a gap below the rule", true, {}, {{13, 0, 14, 19}}};
        BitPlane art = Blank(30, 20);
        Fill(art, 0, 0, 12, 19);
        Fill(art, 15, 0, 29, 19);
        a.rows = Rows(art);
        table.push_back(a);
    }
    {
        Artwork a{"a slot", true, {}, {{10, 0, 11, 14}}};
        BitPlane art = Blank(22, 20);
        Fill(art, 4, 0, 17, 19);
        for (std::int32_t r = 0; r <= 14; ++r)
            for (std::int32_t c = 10; c <= 11; ++c)
                art.row(r)[0] &= ~(std::uint64_t{1} << c);
        a.rows = Rows(art);
        table.push_back(a);
    }
    {
        Artwork a{"a filled counter", true, {}, {{9, 8, 10, 9}}};
        BitPlane art = Blank(20, 18);
        Fill(art, 4, 3, 15, 14);
        for (std::int32_t r = 8; r <= 9; ++r)
            for (std::int32_t c = 9; c <= 10; ++c)
                art.row(r)[0] &= ~(std::uint64_t{1} << c);
        a.rows = Rows(art);
        table.push_back(a);
    }
    {
        Artwork a{"a hairline under 1 % of the ink", false, {}, {{10, 53, 29, 53}}};
        BitPlane art = Blank(60, 56);
        Fill(art, 0, 0, 59, 49);
        Fill(art, 10, 53, 29, 53);
        a.rows = Rows(art);
        table.push_back(a);
    }
    return table;
}

// The preset values the table is run for, each once.
std::vector<std::int64_t> PresetWidths()
{
    std::vector<std::int64_t> widths;
    for (const FabPreset& preset : FabPresets())
        for (const std::optional<std::int64_t>& value :
             {preset.copperWidth, preset.copperGap, preset.silkWidth, preset.silkGap, preset.maskBridge,
              preset.maskLine})
            if (value && std::find(widths.begin(), widths.end(), *value) == widths.end())
                widths.push_back(*value);
    return widths;
}

TEST(RulesArtworks, EachPlaceIsFoundWithItsBoxAndNothingWhereTheArtMeetsTheRuleForEveryPresetsNumbers)
{
    const std::vector<std::int64_t> widths = PresetWidths();
    ASSERT_GE(widths.size(), 5u);
    for (std::int64_t width : widths) {
        const std::int64_t pitch = (width + 2) / 3;  // three pixels meet the rule, two do not
        for (const Artwork& art : Artworks()) {
            const BitPlane ink = Plane(art.rows);
            const BitPlane& material = art.gaps ? ink.inverted() : ink;
            const Places found = FindPlaces(TooThin(material, art.gaps, DiscRule::Of(width, pitch), 3), 10);
            EXPECT_EQ(found.first, art.places) << art.name << " at " << width << " nm";
            EXPECT_EQ(found.count, art.places.size()) << art.name;
            // The other test finds nothing in art drawn for this one.
            const BitPlane& other = art.gaps ? ink : ink.inverted();
            EXPECT_EQ(TooThin(other, !art.gaps, DiscRule::Of(width, pitch)).count(), 0u) << art.name;
        }
    }
}

TEST(RulesArtworks, TheOnePercentMeasureMissesTheHairlineThatTheChecksFind)
{
    const Artwork hairline = Artworks()[7];
    const BitPlane ink = Plane(hairline.rows);
    struct Words {
        const BitPlane& plane;
        std::int32_t width() const { return plane.width(); }
        std::int32_t height() const { return plane.height(); }
        std::uint64_t inkWord(int row, int word) const
        {
            std::uint64_t bits = 0;
            for (int i = 0; i < 64; ++i)
                if (plane.at(word * 64 + i, row))
                    bits |= std::uint64_t{1} << (63 - i);
            return bits;
        }
    };
    EXPECT_GT(TraceOutlines(Words{ink}, [](const Region&) {}).strokeWidth, 1);
    EXPECT_EQ(FindPlaces(TooThin(ink, false, DiscRule::Of(3, 1)), 10).count, 1u);
}

TEST(RulesArtworks, TwoLettersTouchingAtACornerAreAGapOfNothingThere)
{
    // Two letters' strokes, thick enough, whose pixels touch at one corner: the background wedges on either side
    // are right angles, which a disc fills, so the touch itself is the place.
    BitPlane art = Blank(24, 24);
    Fill(art, 2, 2, 13, 10);
    Fill(art, 14, 11, 20, 22);
    EXPECT_EQ(TooThin(art.inverted(), true, DiscRule::Of(3, 1)).count(), 0u);
    EXPECT_EQ(TooThin(art, false, DiscRule::Of(3, 1)).count(), 0u);
    const Places places = FindPlaces(Pinches(art), 10);
    EXPECT_EQ(places.count, 1u);
    EXPECT_EQ(places.first, (std::vector<PlaceBox>{{13, 10, 14, 11}}));
    // Both ways of touching, across a word's edge; no touch where a third pixel joins them.
    EXPECT_EQ(Rows(Pinches(Plane({"#..", ".#.", "..."}))), (std::vector<std::string>{".#.", "#..", "..."}));
    EXPECT_EQ(Rows(Pinches(Plane({".#", "#."}))), (std::vector<std::string>{"#.", ".#"}));
    EXPECT_EQ(Pinches(Plane({"##", "#."})).count(), 0u);
    BitPlane wide = Blank(130, 2);
    wide.set(63, 0);
    wide.set(64, 1);
    EXPECT_EQ(Rows(Pinches(wide)), (std::vector<std::string>{std::string(64, '.') + "#" + std::string(65, '.'),
                                                           std::string(63, '.') + "#" + std::string(66, '.')}));
}


TEST(RulesPlaces, EqualTheGroupsAFloodFillFindsInTheOrderOfTheirFirstPixel)
{
    std::mt19937 random(11);
    for (int round = 0; round < 46; ++round) {
        // The last rounds are tall, labelled in strips on threads: groups cross the seams, and at half the pixels
        // one group crosses every seam.
        const bool tall = round >= 40;
        const std::int32_t w = 1 + static_cast<std::int32_t>(random() % 150);
        const std::int32_t h = tall ? 600 + static_cast<std::int32_t>(random() % 900)
                                    : 1 + static_cast<std::int32_t>(random() % 30);
        const unsigned oneIn = tall && round % 2 == 0 ? 2 : 3;
        BitPlane plane(w, h);
        for (std::int32_t r = 0; r < h; ++r)
            for (std::int32_t c = 0; c < w; ++c)
                if (random() % oneIn == 0)
                    plane.set(c, r);
        std::vector<PlaceBox> expected;
        std::vector<char> seen(static_cast<std::size_t>(w) * h);
        for (std::int32_t r = 0; r < h; ++r)
            for (std::int32_t c = 0; c < w; ++c) {
                if (!plane.at(c, r) || seen[static_cast<std::size_t>(r) * w + c])
                    continue;
                PlaceBox box{c, r, c, r};
                std::vector<std::pair<std::int32_t, std::int32_t>> stack{{c, r}};
                seen[static_cast<std::size_t>(r) * w + c] = 1;
                while (!stack.empty()) {
                    auto [x, y] = stack.back();
                    stack.pop_back();
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                           std::max(box.bottom, y)};
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if (plane.at(x + dx, y + dy) && !seen[static_cast<std::size_t>(y + dy) * w + x + dx]) {
                                seen[static_cast<std::size_t>(y + dy) * w + x + dx] = 1;
                                stack.push_back({x + dx, y + dy});
                            }
                }
                expected.push_back(box);
            }
        const Places all = FindPlaces(plane, expected.size() + 5);
        EXPECT_EQ(all.count, expected.size()) << round;
        EXPECT_EQ(all.first, expected) << round;
        const Places ten = FindPlaces(plane, 10);
        EXPECT_EQ(ten.count, expected.size());
        EXPECT_EQ(ten.first, std::vector<PlaceBox>(expected.begin(), expected.begin() + std::min<std::size_t>(10, expected.size())));
        for (const int jobs : {2, 5}) {
            const Places inStrips = FindPlaces(plane, tall ? 10 : expected.size() + 5, jobs);
            EXPECT_EQ(inStrips.count, expected.size()) << round << " on " << jobs;
            EXPECT_EQ(inStrips.first, tall ? ten.first : all.first) << round << " on " << jobs;
        }
    }
}

TEST(RulesCorners, ThreeInkPixelsOfFourMakeAnInsideCorner)
{
    EXPECT_EQ(InsideCorners(Plane({"###", "###"})), 0u);
    EXPECT_EQ(InsideCorners(Plane({"##.", "###"})), 1u);                // an L
    EXPECT_EQ(InsideCorners(Plane({"###", "#.#", "###"})), 4u);         // a frame's hole
    EXPECT_EQ(InsideCorners(Plane({"#.", ".#"})), 0u);                  // a touch at a corner
    EXPECT_EQ(InsideCorners(Plane({std::string(70, '#'), std::string(65, '#') + "....."})), 1u);  // over a word
}

TEST(RulesGrowth, EveryPixelCentreWithinTheMarginOfTheInkAndNoneFurther)
{
    std::mt19937 random(5);
    for (int round = 0; round < 30; ++round) {
        const std::int32_t w = 1 + static_cast<std::int32_t>(random() % 90);
        const std::int32_t h = 1 + static_cast<std::int32_t>(random() % 20);
        BitPlane ink(w, h);
        for (int dot = 0; dot < 6; ++dot)
            ink.set(static_cast<std::int32_t>(random() % w), static_cast<std::int32_t>(random() % h));
        const std::int64_t pitch = 1000 + static_cast<std::int64_t>(random() % 50'000);
        const std::int64_t margin = static_cast<std::int64_t>(random() % 200'000);
        const BitPlane grown = Grown(ink, margin, pitch);
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                bool near = false;
                for (std::int32_t r = 0; r < h && !near; ++r)
                    for (std::int32_t c = 0; c < w && !near; ++c) {
                        if (!ink.at(c, r))
                            continue;
                        // The centre to the square, in half pixels.
                        const std::int64_t dx = std::max<std::int64_t>(0, 2 * std::abs(c - x) - 1);
                        const std::int64_t dy = std::max<std::int64_t>(0, 2 * std::abs(r - y) - 1);
                        near = static_cast<__int128>(pitch) * pitch * (dx * dx + dy * dy) <=
                               static_cast<__int128>(2 * margin) * (2 * margin);
                    }
                ASSERT_EQ(grown.at(x, y), near) << round << " at " << x << "," << y << " margin " << margin
                                                << " pitch " << pitch;
            }
    }
}

TEST(FabPresets, NamesTheTableAndTheDefaultMargins)
{
    EXPECT_EQ(FabPresetNameList(), "generic, jlcpcb, pcbway or oshpark");
    ASSERT_NE(FabPresetNamed("JLCPCB"), nullptr);
    EXPECT_EQ(FabPresetNamed("jlcpcb")->silkWidth, 150'000);
    EXPECT_EQ(FabPresetNamed("pcbway")->silkHeight, 800'000);
    EXPECT_EQ(FabPresetNamed("oshpark")->copperWidth, 152'400);
    EXPECT_EQ(FabPresetNamed("generic")->copperWidth, 101'600);
    EXPECT_EQ(FabPresetNamed("generic")->silkGap, 152'400);
    EXPECT_EQ(DefaultMaskMargin(*FabPresetNamed("jlcpcb")), 50'000);
    EXPECT_EQ(DefaultMaskMargin(*FabPresetNamed("generic")), 0);
    EXPECT_EQ(FabPresetNamed("seeed"), nullptr);
}

// A picture of rows of text, as the engine reads one.
class RowsPicture final : public InkPicture {
public:
    explicit RowsPicture(std::vector<std::string> rows) : rows_(std::move(rows)) {}
    std::int32_t width() const override { return static_cast<std::int32_t>(rows_[0].size()); }
    std::int32_t height() const override { return static_cast<std::int32_t>(rows_.size()); }
    std::uint64_t inkWord(int row, int word) const override
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 64 && word * 64 + i < width(); ++i)
            if (rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(word * 64 + i)] == '#')
                bits |= std::uint64_t{1} << (63 - i);
        return bits;
    }

private:
    std::vector<std::string> rows_;
};

BoardRequest SilkAt(std::int64_t pitch)
{
    BoardRequest request(ConversionSettings{7, 1}, OutputFormat::KiCad, "art.kicad_mod");
    request.shapes = ShapeKind::Outlines;
    request.size = {SizeChoice::Kind::Pitch, pitch, 0};
    return request;
}

// A block, a two-pixel line under it and a column of margin on the right: 20 x 12 pixels.
std::vector<std::string> LineUnderABlock()
{
    std::vector<std::string> rows(12, std::string(20, '.'));
    for (int r = 0; r < 6; ++r)
        rows[static_cast<std::size_t>(r)] = "..##########........";
    rows[9] = "...#######..........";
    rows[10] = "...#######..........";
    return rows;
}

TEST(BoardRulesReport, NamesEachPlaceInThePictureAsGivenAndTheSizeThatMeetsTheRule)
{
    RuleCheck check;
    check.preset = FabPresetNamed("jlcpcb");
    const RuleReport report = CheckBoardRules(RowsPicture(LineUnderABlock()), SilkAt(50'000), check);
    ASSERT_TRUE(report.broken);
    ASSERT_EQ(report.messages.size(), 1u);
    EXPECT_EQ(report.messages[0], "1 place is thinner than the 0.15 mm that JLCPCB makes on silkscreen (F.SilkS):\n"
                                  "  0.15, 0.45 \u2013 0.5, 0.55 mm (3, 9 \u2013 9, 10 px)");
    EXPECT_EQ(report.boxes, (std::vector<PlaceBox>{{3, 9, 9, 10}}));
    // Two pixels reach 0.15 mm at 0.075 mm a pixel: 20 pixels wide.
    EXPECT_EQ(report.pitchNeeded, 75'000);
    EXPECT_EQ(report.fix, "Strokes reach 0.15 mm at --size 1.5mm or more");

    // Mirrored and cropped, the box is still the picture's as given.
    BoardRequest turned = SilkAt(50'000);
    turned.artwork.mirror = true;
    turned.crop = true;
    const RuleReport mirrored = CheckBoardRules(RowsPicture(LineUnderABlock()), turned, check);
    EXPECT_EQ(mirrored.boxes, report.boxes);
    EXPECT_EQ(mirrored.messages, report.messages);
    // Cropped to 10 pixels, the same pitch is a smaller --size.
    EXPECT_EQ(mirrored.fix, "Strokes reach 0.15 mm at --size 0.8mm or more");

    check.drawnAtPitch = true;
    EXPECT_EQ(CheckBoardRules(RowsPicture(LineUnderABlock()), SilkAt(50'000), check).fix,
              "Strokes reach 0.15 mm at --pitch 0.075mm or more");
}

TEST(BoardRulesReport, MeetsTheRuleAtTheSizeItNames)
{
    RuleCheck check;
    check.preset = FabPresetNamed("jlcpcb");
    const RuleReport report = CheckBoardRules(RowsPicture(LineUnderABlock()), SilkAt(50'000), check);
    ASSERT_TRUE(report.pitchNeeded);
    EXPECT_FALSE(CheckBoardRules(RowsPicture(LineUnderABlock()), SilkAt(*report.pitchNeeded), check).broken);
    EXPECT_TRUE(CheckBoardRules(RowsPicture(LineUnderABlock()), SilkAt(*report.pitchNeeded - 1), check).broken);
}

TEST(BoardRulesReport, WhichRuleALayerGets)
{
    // A gap of one pixel between blocks, strokes thick: 0.05 mm a pixel.
    std::vector<std::string> rows(10, std::string(20, '.'));
    for (auto& row : rows)
        row = "#########.##########";
    struct Row {
        LayerCode layer;
        const char* preset;
        std::vector<std::string> starts;
    };
    const Row table[] = {
        {1, "jlcpcb", {"1 place is narrower than the 0.1 mm that JLCPCB makes between copper (F.Cu):"}},
        {1, "oshpark", {"1 place is narrower than the 0.1524 mm that OSH Park makes between copper (F.Cu):"}},
        {7, "pcbway", {"1 place is narrower than the 0.15 mm that PCBWay makes between silkscreen strokes (F.SilkS):"}},
        {13, "jlcpcb", {"1 place is narrower than the 0.1 mm that JLCPCB makes between openings (F.Mask):"}},
        {13, "oshpark", {}},
        {12, "jlcpcb", {}},
        {7, "generic", {"1 place is narrower than the 0.1524 mm that board makers commonly make between silkscreen "
                        "strokes (F.SilkS):"}},
    };
    for (const Row& row : table) {
        BoardRequest request = SilkAt(50'000);
        request.settings.layer = row.layer;
        RuleCheck check;
        check.preset = FabPresetNamed(row.preset);
        const RuleReport report = CheckBoardRules(RowsPicture(rows), request, check);
        ASSERT_EQ(report.messages.size(), row.starts.size()) << row.layer << " " << row.preset;
        for (std::size_t i = 0; i < row.starts.size(); ++i)
            EXPECT_TRUE(report.messages[i].starts_with(row.starts[i])) << report.messages[i];
        EXPECT_EQ(report.broken, !row.starts.empty());
    }
}

TEST(BoardRulesReport, TheFirstTenPlacesThenACount)
{
    std::vector<std::string> rows(3, std::string(60, '.'));
    for (int c = 1; c < 60; c += 4)
        rows[1][static_cast<std::size_t>(c)] = '#';  // 15 dots
    RuleCheck check;
    check.preset = FabPresetNamed("generic");
    BoardRequest request = SilkAt(25'400);
    request.settings.layer = 1;
    const RuleReport report = CheckBoardRules(RowsPicture(rows), request, check);
    ASSERT_EQ(report.messages.size(), 1u);
    const std::string& message = report.messages[0];
    EXPECT_TRUE(message.starts_with("15 places are thinner than the 0.1016 mm that board makers commonly make on "
                                    "copper (F.Cu):\n  0.0254, 0.0254 \u2013 0.0508, 0.0508 mm (1, 1 \u2013 1, 1 px)\n"))
        << message;
    EXPECT_TRUE(message.ends_with("\n  and 5 more")) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 11);
    EXPECT_EQ(report.places, 15u);
    EXPECT_EQ(report.boxes.size(), 15u);
    EXPECT_EQ(report.fix, "Strokes reach 0.1016 mm at --size 6.1mm or more");
}

TEST(BoardRulesReport, LetteringBelowTheMakersHeightAndTheMillsCorners)
{
    std::vector<std::string> rows(8, std::string(8, '#'));
    RuleCheck check;
    check.preset = FabPresetNamed("jlcpcb");
    check.letteringHeight = 800'000;
    const RuleReport low = CheckBoardRules(RowsPicture(rows), SilkAt(50'000), check);
    ASSERT_EQ(low.messages.size(), 1u);
    EXPECT_EQ(low.messages[0], "Letters of --height 0.8mm are lower than the 1 mm characters that JLCPCB makes on "
                               "silkscreen (F.SilkS)");
    EXPECT_TRUE(low.broken);
    check.letteringHeight = 1'000'000;
    EXPECT_FALSE(CheckBoardRules(RowsPicture(rows), SilkAt(50'000), check).broken);

    rows[0] = "....####";
    rows[1] = "....####";
    BoardRequest edge = SilkAt(50'000);
    edge.settings.layer = 11;
    const RuleReport mill = CheckBoardRules(RowsPicture(rows), edge, check);
    EXPECT_EQ(mill.note, "1 inside corner is sharp: a mill rounds it; write the outline with --outline curves");
    // Fitted with curves, the outline has no pixel corners to sum up.
    edge.curves.outline = true;
    EXPECT_EQ(CheckBoardRules(RowsPicture(rows), edge, check).note, std::nullopt);
    edge.curves.outline = false;
    EXPECT_FALSE(mill.broken);
    check.preset = FabPresetNamed("generic");
    EXPECT_EQ(CheckBoardRules(RowsPicture(rows), edge, check).note, std::nullopt);
}

TEST(BoardRulesReport, TheGrownMasksBridges)
{
    // Copper three pixels apart at 0.05 mm: 0.15 mm of mask between, 0.05 mm after a margin of 0.05 mm each side.
    std::vector<std::string> rows(10, "######...######");
    BoardRequest request = SilkAt(50'000);
    request.settings.layer = 1;
    request.mask = true;
    RuleCheck check;
    check.preset = FabPresetNamed("jlcpcb");
    EXPECT_FALSE(CheckBoardRules(RowsPicture(rows), request, check).broken);
    request.maskMargin = 50'000;
    const RuleReport report = CheckBoardRules(RowsPicture(rows), request, check);
    ASSERT_EQ(report.messages.size(), 1u);
    EXPECT_TRUE(report.messages[0].starts_with("1 place is narrower than the 0.1 mm that JLCPCB makes between "
                                               "openings (F.Mask):"))
        << report.messages[0];
}

TEST(BoardRulesReport, AMarginBelowHalfAPixelIsLost)
{
    EXPECT_EQ(LostMarginWarning(20'000, 50'000),
              "The mask margin of 0.02 mm is below half a pixel (0.05 mm): the openings are the copper's");
    EXPECT_EQ(LostMarginWarning(25'000, 50'000), std::nullopt);
    EXPECT_EQ(LostMarginWarning(0, 50'000), std::nullopt);
}

TEST(BoardRulesReport, LettersTouchingAtACornerAreReportedWithNoSizeToFixThem)
{
    std::vector<std::string> rows(12, std::string(24, '.'));
    for (int r = 0; r < 6; ++r)
        rows[static_cast<std::size_t>(r)] = "########................";
    for (int r = 6; r < 12; ++r)
        rows[static_cast<std::size_t>(r)] = "........########........";
    RuleCheck check;
    check.preset = FabPresetNamed("jlcpcb");
    const RuleReport report = CheckBoardRules(RowsPicture(rows), SilkAt(50'000), check);
    ASSERT_EQ(report.messages.size(), 1u);
    EXPECT_EQ(report.messages[0], "1 place is narrower than the 0.15 mm that JLCPCB makes between silkscreen strokes "
                                  "(F.SilkS):\n  0.35, 0.25 \u2013 0.45, 0.35 mm (7, 5 \u2013 8, 6 px)");
    EXPECT_EQ(report.fix, "Strokes that touch at a corner are parted at no size: part them in the picture");
}

// A grown mask with copper at the picture's edges, written whole and in strips on threads.
std::string WrittenWithMask(OutputFormat format, std::int64_t margin, int jobs, std::optional<std::string> pads = {})
{
    const testing::GridInk ink(std::vector<std::string>{"##..#..###", "#...#....#", "..........", "#.#####..#",
                                                        "#.#...#..#", "#.#####..#", "##......##"});
    BoardRequest request({1, 10}, format, "art");
    request.shapes = ShapeKind::Outlines;
    request.size = {SizeChoice::Kind::Pitch, 100'000, 0};
    request.mask = true;
    request.maskMargin = margin;
    request.jobs = jobs;
    request.workers = kWorkersAtOnce;
    request.pads = std::move(pads);
    StringSink sink;
    WriteBoard(ink, request, sink);
    return sink.str();
}

TEST(GrownMask, IsTheSameOnEveryNumberOfThreadsInEveryFormatThatHoldsIt)
{
    for (const OutputFormat format : {OutputFormat::KiCad, OutputFormat::KiCadBoard, OutputFormat::Svg,
                                      OutputFormat::Dxf}) {
        SCOPED_TRACE(std::string(InfoOf(format).name));
        const std::string plain = WrittenWithMask(format, 0, 1);
        const std::string grown = WrittenWithMask(format, 150'000, 1);
        EXPECT_NE(grown, plain);
        // The copper at the top-left corner opens 0.15 mm beyond it, past the picture's edge.
        EXPECT_NE(grown.find("-0.1"), std::string::npos);
        for (int jobs : {2, 3, 8}) {
            SCOPED_TRACE(std::to_string(jobs) + " threads");
            EXPECT_EQ(WrittenWithMask(format, 150'000, jobs), grown);
            EXPECT_EQ(WrittenWithMask(format, 0, jobs), plain);
        }
    }
}

TEST(GrownMask, KiCadPadsCarryTheMarginAsTheirOwnInsteadOfGrownArt)
{
    for (const OutputFormat format : {OutputFormat::KiCad, OutputFormat::KiCadBoard}) {
        SCOPED_TRACE(std::string(InfoOf(format).name));
        const std::string plain = WrittenWithMask(format, 0, 1, "1");
        EXPECT_EQ(plain.find("solder_mask_margin"), std::string::npos);
        for (int jobs : {1, 3}) {
            const std::string padded = WrittenWithMask(format, 150'000, jobs, "1");
            EXPECT_NE(padded.find(") (solder_mask_margin 0.15)\n"), std::string::npos) << padded;
            EXPECT_EQ(padded.find("(layer \"F.Mask\")"), std::string::npos) << padded;
            std::string unmargined = padded;
            for (std::size_t at; (at = unmargined.find(" (solder_mask_margin 0.15)")) != std::string::npos;)
                unmargined.erase(at, std::string_view(" (solder_mask_margin 0.15)").size());
            EXPECT_EQ(unmargined, plain);
        }
    }
}

}  // namespace
}  // namespace tessoval
