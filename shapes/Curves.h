// Curves: the exact loops of a region fitted with straight lines and cubic Bézier curves, by the polygon-based
// method published by Selinger (2003), written from the paper. Each loop becomes the polygon of fewest straight
// segments that stays near its pixel boundary, its vertices are moved to fit the boundary best within a pixel,
// its corners are kept where the polygon turns sharply and curves are fitted at the others, and then runs of curves
// are joined where one curve does as well.
//
// The fit lies within 0.9 of the tolerance from the exact loop, and the chords that flatten it within 0.1 of the
// tolerance from the fit. Points are in whole nanometres from the picture's top-left corner (x right, y down), so
// what is checked for crossings is what the writers write.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "shapes/Shapes.h"

namespace tessoval {

// A point of a fitted loop in nanometres, x right and y down from the picture's top-left corner.
struct CurvePoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const CurvePoint&) const = default;
};

// One piece of a fitted loop, from where the piece before it ends (the loop's start for the first one).
struct CurvePiece {
    bool curve = false;  // a cubic Bézier through control1 and control2; else a straight line
    CurvePoint control1;
    CurvePoint control2;
    CurvePoint end;
    bool operator==(const CurvePiece&) const = default;
};

// A closed fitted loop: its pieces run from `start` and the last one ends there. `chords` is the same loop
// flattened (every piece's end, and points along each curve), closed: the last point is joined back to the first.
struct CurveLoop {
    CurvePoint start;
    std::vector<CurvePiece> pieces;
    std::vector<CurvePoint> chords;
    bool fitted = true;  // false: no fit kept to the pixels, and the loop is its exact corners
};

// A region's loops fitted: the outer loop first, then the holes in the region's order. Where the fitted loops
// would cross, or none of them could be fitted, `exact` is set and the region is written as its exact outline
// instead (its fitted loops are then dropped).
struct CurveRegion {
    std::vector<CurveLoop> loops;
    bool exact = false;
};

struct CurveOptions {
    double tolerance = 1.0;     // in pixels, above 0 and at most 10
    double alphaMax = 1.0;      // a vertex whose curve would need more is a corner
    std::int64_t pitch = 1000;  // nanometres a pixel
};

// What a set of fitted loops holds: its straight pieces and its curves.
struct CurveCounts {
    std::uint64_t lines = 0;
    std::uint64_t curves = 0;
};

// One exact loop fitted.
CurveLoop FitLoop(const Loop& loop, const CurveOptions& options);

// Every loop of a region fitted, the outer one first.
CurveRegion FitRegion(const Region& region, const CurveOptions& options);

// The lines and curves of a fitted region, or of its exact outline where it is written exact.
CurveCounts CountPieces(const CurveRegion& fitted, const Region& exact);

// Sets `exact` on every fitted region one of whose loops would cross or touch a loop of its own or of another
// region, and so on again with those regions' exact loops in their place, until no loop crosses another. Decided
// from the loops alone, in the order of the regions, so the same regions give the same answer every time. The two
// lists are of the same length, region i being fitted[i] and exact[i]; `pitch` is the fit's. The cells of the
// plane are shared among up to `threads` threads; the answer is the same for every number.
void KeepCrossingRegionsExact(std::vector<CurveRegion>& fitted, const std::vector<Region>& exact,
                              std::int64_t pitch, int threads = 1);

// The same decision as KeepCrossingRegionsExact, made while the regions come in from the tracer, so that only
// the regions near the rows being traced are held. A region is exact when it cannot be fitted, when its fitted
// loops cross themselves or a fitted loop of another region, or when its fitted loops meet the exact loops of a
// region that is exact; a region is handed on, in the order it came in, once nothing still to come can change
// that: every region near it has come in (all the ink of the rows about it belongs to regions that have), and
// nothing that is not yet decided reaches it through regions whose exact loops meet its fit. The answer does not
// depend on how the regions are batched or on the number of threads.
class CrossingWindow {
public:
    // `onDecided` receives each region in turn with its fit, `exact` set where it is written exact.
    using OnDecided = std::function<void(const Region& exact, const CurveRegion& fitted)>;
    // Regions are fitted with `options` on up to `threads` threads.
    CrossingWindow(std::int32_t width, std::int32_t height, const CurveOptions& options, int threads,
                   OnDecided onDecided);
    ~CrossingWindow();
    CrossingWindow(const CrossingWindow&) = delete;
    CrossingWindow& operator=(const CrossingWindow&) = delete;

    // Row `row` was read, as the tracer takes it; rows come top to bottom, before the regions in them.
    void rowRead(std::int32_t row, const std::uint64_t* words);
    // The next regions in the tracer's order, fitted here (as FitRegion does); the list is emptied.
    void add(std::vector<Region>& regions);
    // Every row read and every region added: hands on the rest.
    void finish();
    // Regions held at most at one time, for the tests.
    std::size_t mostHeld() const { return mostHeld_; }

private:
    struct Entry;
    struct Pair;
    class Workers;
    struct Batch;
    void prepare(Entry& entry);
    void decideBatch();
    void markExact(std::uint64_t index);
    bool known(Entry& entry);
    void handOn();
    Entry* live(std::uint64_t index);
    void forget(Entry& entry);
    template <class Use>
    void forBuckets(const Entry& entry, Use&& use);

    std::int32_t width_;
    std::int32_t height_;
    CurveOptions options_;
    std::int64_t pitch_;
    std::int32_t reach_;   // pixels a fitted loop may lie from its region's box, rounded up, plus one
    std::int32_t margin_;  // rows about a region whose regions can meet it
    OnDecided onDecided_;
    std::unique_ptr<Workers> workers_;
    std::int32_t block_ = 64;  // columns in a block of a row whose ink is counted (a multiple of 64)
    std::int32_t blocks_ = 1;
    std::vector<std::int16_t> unclaimed_;  // ink of each block of each row not yet in a region that came in
    std::vector<char> read_;
    std::int32_t bucket_ = 16;  // pixels on a side of the cells that list the regions near them
    std::int32_t bucketColumns_ = 1;
    std::vector<std::vector<std::uint64_t>> buckets_;
    std::deque<Entry> entries_;  // from region `first_` on
    std::deque<Batch> batches_;  // added, still to be decided, the oldest first
    std::uint64_t first_ = 0;
    std::uint64_t ready_ = 0;    // regions from here on are still being fitted
    std::uint64_t next_ = 0;     // the next region to hand on
    std::vector<std::uint64_t> waiting_;  // handed on exact but still needed by regions to come
    std::size_t mostHeld_ = 0;
    std::size_t held_ = 0;
    bool allIn_ = false;
    std::uint64_t adds_ = 0;
};

// A fitted region's chords joined into one closed point list, as polygons without holes (a KiCad fp_poly, a
// Gerber region) need: each hole, highest first, joined by a slit one nanometre wide straight up from its highest
// point to the first chord above it, of the outer loop or of a hole already joined, so that no two edges meet. A
// region without holes gives its outer loop's chords. The list is kept from call to call.
class CurveFracture {
public:
    const std::vector<CurvePoint>& operator()(const CurveRegion& region);

private:
    std::vector<CurvePoint> joined_;
};

}  // namespace tessoval
