// Half-tones: a grey picture printed as a clustered-dot screen on a square grid turned 45 degrees. Each cell of
// the screen holds, by the darkness of the picture under it, nothing (white), one round dot of ink (the light
// half), one round hole in solid ink (the dark half) or solid ink. Sizes are chosen so that every dot and every
// web of ink between holes is at least the minimum stroke across, and every gap and hole at least the minimum
// gap, by construction.
//
// The grid: cell (u, v) is the square of corners (u, v) .. (u + 1, v + 1) of the lattice, and lattice corner
// (u, v) lies at X = (u + v) a + X0, Y = (v - u) a + Y0 nm from the picture's top-left corner (x right, y down),
// a whole number a of nanometres, so every corner and every centre lies on a whole nanometre. Neighbouring
// centres are a cell apart, cell = a sqrt 2; a cell is a diamond, its top corner straight above its centre.
// A dot of diameter d leaves a gap of cell - d to the dots beside it, a hole of diameter h a web of cell - h.
// Where the two halves meet, a dot beside solid ink has half a cell to its edge (d <= cell - 2 gap), a hole
// beside the light half likewise (h <= cell - 2 stroke).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "shapes/Curves.h"

namespace tessoval {

// Dot and hole diameters are whole steps of 0.01 mm.
inline constexpr std::int64_t kHalftoneStepNm = 10'000;
// A hole is written as a polygon of this many sides around its circle (its inscribed circle is the hole).
inline constexpr int kHoleSides = 64;

// What the screen must meet, in nm.
struct ScreenRules {
    std::int64_t cell = 0;    // the distance between neighbouring centres asked for
    std::int64_t stroke = 0;  // the narrowest ink: a dot, a web between holes
    std::int64_t gap = 0;     // the narrowest background: a gap between dots, a hole
    bool operator==(const ScreenRules&) const = default;
};

// The smallest cell that holds one dot at these rules: the smallest dot (the stroke, up to a whole step) and a gap.
std::int64_t SmallestCell(std::int64_t stroke, std::int64_t gap);
// The cell when none is asked for: 5 x the larger of the stroke and the gap, so that greys from about 3 % to
// 97 % are within reach.
std::int64_t DefaultCell(std::int64_t stroke, std::int64_t gap);

// The sizes a screen may use, in nm; a maximum below its minimum means none of that kind.
struct ScreenSizes {
    std::int64_t lattice = 0;     // a: the lattice step, cell = a sqrt 2
    std::int64_t cell = 0;        // the distance between neighbouring centres, rounded down to a nanometre
    std::int64_t dotMin = 0;
    std::int64_t dotMax = 0;      // among dots
    std::int64_t dotBeside = 0;   // the largest dot beside solid ink
    std::int64_t holeMin = 0;
    std::int64_t holeMax = 0;     // among holes
    std::int64_t holeBeside = 0;  // the largest hole beside the light half
};

// The sizes of a screen: the lattice step a = ceil(cell / sqrt 2), so that the cell is never smaller than asked.
ScreenSizes SizesOf(const ScreenRules& rules);

// The outer radius of a hole's polygon: its corners, rounded to whole nanometres, lie within it.
std::int64_t HoleOuterRadius(std::int64_t diameter);

// What one cell holds.
struct Tone {
    enum class Kind { White, Dot, Hole, Solid };
    Kind kind = Kind::White;
    std::int64_t diameter = 0;  // of the dot or the hole
    bool operator==(const Tone&) const = default;
};

// The ink a tone covers of its cell, 0 .. 1.
double CoverageOf(const Tone& tone, const ScreenSizes& sizes);

// The tone of a darkness 0 (white) .. 1 (black): a dot whose area is that share of the cell in the light half, a
// hole whose area is the rest in the dark half, the diameter rounded to the nearest step within the sizes; lighter
// than the smallest dot is white, darker than the smallest hole solid, and a darkness between the largest dot and
// the largest hole goes to the nearer of the two. The halves meet at half, or where one kind ends.
Tone ToneOf(double darkness, const ScreenSizes& sizes);

// A round dot of ink: its centre in nm from the picture's top-left corner, and its diameter.
struct HalftoneDot {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t diameter = 0;
    bool operator==(const HalftoneDot&) const = default;
};

// What a half-tone holds.
struct HalftoneCounts {
    std::uint64_t dots = 0;
    std::uint64_t holes = 0;
    std::uint64_t solids = 0;  // pieces of solid ink written (a run of cells along the lattice each)
    std::int64_t smallest = 0;  // the smallest dot or hole, 0 for none
    std::int64_t largest = 0;
    bool operator==(const HalftoneCounts&) const = default;
};

// A picture's darkness, 0 white .. 255 black, read row by row, top to bottom.
class DarknessRows {
public:
    virtual ~DarknessRows() = default;
    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
    // The darkness of row `y`, width() bytes.
    virtual void row(std::int32_t y, std::uint8_t* out) const = 0;
};

// The screen of a picture `width` x `height` pixels of `pitch` nm. Each pixel adds its darkness to the cell its
// centre lies in; a cell whose diamond reaches past the picture's edges is left white, so the art keeps within
// the picture (its edges a zigzag at most half a diagonal of a cell in). Memory: nine bytes a cell for its tone and
// darkness, the sums of the few rows of cells (bands) the picture rows being read cross, and one row of the picture.
class HalftoneScreen {
public:
    HalftoneScreen(std::int32_t width, std::int32_t height, std::int64_t pitch, const ScreenRules& rules);

    // Adds the rows of `rows`, top to bottom (mirrored left to right where asked), and chooses each cell's tone
    // by its darkness; then settles the tones where the two halves meet: solid ink is never joined to solid ink at
    // a corner alone (the darker of the two cells beside such a corner is made solid too), and a dot beside solid
    // ink and a hole beside the light half get the smaller sizes.
    void read(const DarknessRows& rows, bool mirror = false);
    // The same, a row at a time, as a decoder hands them over: each row of the picture, top to bottom (width()
    // bytes, already mirrored where asked), then finish(). A band of cells is judged as soon as the rows under it
    // are in, and its sums let go.
    void addRow(const std::uint8_t* row);
    void finish();

    // Each dot, in the order of the lattice (v, then u).
    void visitDots(const std::function<void(const HalftoneDot&)>& onDot) const;
    // The solid ink: each run of solid cells along a row of the lattice, one loop, clockwise as seen, with its
    // round holes cut in by slits a nanometre wide straight up from each hole to its cell's top corner; where the
    // cells below are solid too, the run reaches a sixth of the stroke into them (the runs overlap, no seam).
    void visitSolids(const std::function<void(const CurveRegion&)>& onSolid) const;

    HalftoneCounts counts() const;
    const ScreenSizes& sizes() const { return sizes_; }
    std::int32_t side() const { return side_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    // The tone of cell (u, v), and whether a pixel lies in it (tests).
    Tone tone(std::int32_t u, std::int32_t v) const { return Unpacked(tones_[index(u, v)]); }
    bool live(std::int32_t u, std::int32_t v) const { return live_[index(u, v)] != 0; }
    // The centre of cell (u, v) in nm.
    CurvePoint centre(std::int32_t u, std::int32_t v) const;

private:
    std::size_t index(std::int32_t u, std::int32_t v) const
    {
        return static_cast<std::size_t>(v) * static_cast<std::size_t>(side_) + static_cast<std::size_t>(u);
    }
    // A tone in four bytes: its kind in the low two bits, its diameter in whole steps above them.
    static std::uint32_t Packed(const Tone& tone)
    {
        return static_cast<std::uint32_t>(tone.kind) | static_cast<std::uint32_t>(tone.diameter / kHalftoneStepNm) << 2;
    }
    static Tone Unpacked(std::uint32_t packed)
    {
        return Tone{static_cast<Tone::Kind>(packed & 3), std::int64_t{packed >> 2} * kHalftoneStepNm};
    }
    static Tone::Kind KindOf(std::uint32_t packed) { return static_cast<Tone::Kind>(packed & 3); }
    CurvePoint corner(std::int32_t u, std::int32_t v) const;
    // Band d holds the cells of v - u = d - (side - 1), a row of diamonds side by side across the picture.
    void judgeBand(std::int32_t band);
    void settle();
    bool solid(std::int32_t u, std::int32_t v) const;
    void appendHole(std::vector<CurvePoint>& points, CurvePoint top, std::int64_t diameter, bool last) const;

    std::int32_t width_;
    std::int32_t height_;
    std::int64_t pitch_;
    ScreenSizes sizes_;
    std::int64_t overlap_;   // nm a run reaches into the solid cells below it, along both axes
    std::int32_t side_ = 0;  // cells along u and along v
    std::int64_t x0_ = 0;
    std::int64_t y0_ = 0;
    std::vector<std::uint32_t> tones_;  // packed
    std::vector<std::uint8_t> live_;
    std::vector<float> darkness_;  // 0 .. 1 a cell, kept for settling
    // While rows are added: the next row, and each of four bands' sums and pixel counts by u (band d in d % 4);
    // the bands below `judged_` are judged, and `reached_` is the furthest band the rows have reached.
    static constexpr std::int32_t kBandSlots = 4;
    std::int32_t nextRow_ = 0;
    bool finished_ = false;
    std::int32_t judged_ = 0;
    std::int32_t reached_ = 0;
    std::vector<std::uint64_t> bandSums_;
    std::vector<std::uint32_t> bandCounts_;
};

}  // namespace tessoval
