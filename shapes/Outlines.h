// Outlines: the exact pixel outlines of a picture's ink, found in one pass over its rows, top to bottom.
// Ink pixels are joined through their edges, background pixels through edges and corners. Each region of ink is
// handed on as soon as the row of its last pixel has been passed, as its outer loop and its holes (Shapes.h).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <algorithm>
#include <vector>

#include "shapes/Extraction.h"
#include "shapes/Shapes.h"
#include "shapes/TraceOutlines.h"

namespace tessoval {

// Traces a picture given row by row, each row as packed ink words: word k holds columns 64k .. 64k + 63, column
// 64k in the most significant bit; bits at or past the width are ignored.
//
// Regions come out in the order in which they end: by the row of their last pixel, then by their first pixel
// (rows top to bottom, left to right). Each loop starts at its first pixel's top-left corner; holes follow in the
// order of their first pixel. Where two pixels of one region touch only at a corner, the loops that pass that
// corner are split there, so that no loop passes a point twice: the inner one is then a hole that touches the
// loop around it at that corner. The same rows give the same regions, every time.
//
// Memory: the loops of the regions still open, plus a few words a column.
class OutlineTracer {
public:
    using OnRegion = std::function<void(const Region&)>;

    // `onRegion` receives each region; the region it is given is valid only during the call. An exception from
    // it ends the tracing: the tracer must not be used afterwards.
    OutlineTracer(std::int32_t width, std::int32_t height, OnRegion onRegion);
    ~OutlineTracer();
    OutlineTracer(const OutlineTracer&) = delete;
    OutlineTracer& operator=(const OutlineTracer&) = delete;

    // The next row, top to bottom: (width + 63) / 64 words. Throws std::logic_error past the last row.
    void addRow(const std::uint64_t* words);
    // Hands on the regions that end in the last row. Throws std::logic_error before the last row was added.
    void finish();

    std::int32_t width() const;
    std::int32_t height() const;
    OutlineCounts counts() const;
    // The stroke width in pixels, so that a pointed tip or a serif does not set it: over the horizontal runs of
    // ink, each weighted by its length, the shortest length L such that at least 1 % of the ink lies in runs of
    // length L or less; the same over the vertical runs; the smaller of the two. 0 without ink. Complete once
    // finish() has run.
    std::int32_t strokeWidth() const;

private:
    friend class OutlineStrip;
    class State;
    std::unique_ptr<State> state_;
};

// What a strip of rows counted: its regions, and its runs of ink for the stroke width (see OutlineStrip).
struct StripCounts {
    static constexpr std::int32_t kFromAbove = std::numeric_limits<std::int32_t>::min();
    std::int32_t first = 0;
    std::int32_t last = 0;
    OutlineCounts counts;
    std::vector<std::uint64_t> horizontal;  // ink in horizontal runs by their length, of the strip's rows
    std::vector<std::uint64_t> vertical;    // ink in vertical runs by their length, of runs begun and ended in it
    std::vector<std::pair<std::int32_t, std::int32_t>> topRunEnds;  // runs from above: column, row past the run
    std::vector<std::pair<std::int32_t, std::int32_t>> footRuns;    // runs open at its foot: column, first row
};

// What a strip of rows leaves open: the parts of the regions that meet the row above it or reach its last row,
// for a SeamJoiner to link with the strips above and below. A link is a corner (its index in `corners`, >= 0),
// kNoLink, or Above(j): the run j of the row above the strip (counted from the left), where the chain goes on in
// the strip above.
struct StripSeams {
    static constexpr std::int32_t kNoLink = -1;
    static constexpr std::int32_t kOpen = std::numeric_limits<std::int32_t>::max();  // a part that reaches the foot
    static constexpr std::int32_t Above(std::int32_t run) { return -2 - run; }
    static constexpr std::int32_t RunOf(std::int32_t link) { return -2 - link; }

    struct Corner {
        std::int32_t x;
        std::int32_t y;
        std::int32_t next;  // a link; kNoLink: the last corner of a chain that descends a run of the last row
    };
    struct Part {
        GridPoint first;         // the part's first pixel (a pixel of the row above for a part that meets it)
        std::int32_t end;        // the grid line below its last row, or kOpen
        std::int32_t starts;     // its corners where a loop may start: starts[starts .. next part's starts)
        std::int32_t saddles;    // likewise in saddles
    };
    // Two corners where the part's loops turn away from another part's; should the two prove one region, the
    // corners' next links are swapped.
    struct Saddle {
        std::int32_t a;
        std::int32_t b;
        std::int32_t other;  // the other part
    };
    // A run of the row above (`top`) or of the strip's last row (`foot`).
    struct TopRun {
        std::int32_t part;
        std::int32_t down;  // the corner after the end of the chain that descends its right side; kNoLink: none
                            // in this strip (the chain passes on to a run of the foot)
    };
    struct FootRun {
        std::int32_t part;
        std::int32_t up;    // the first corner of the chain that climbs its left side (or Above(j))
        std::int32_t down;  // the last corner of the chain that descends its right side (or Above(j))
    };

    std::int32_t first = 0;
    std::int32_t last = 0;
    std::vector<Corner> corners;
    std::vector<Part> parts;
    std::vector<std::int32_t> starts;
    std::vector<Saddle> saddles;
    std::vector<TopRun> top;
    std::vector<FootRun> foot;
};

// One strip of a picture's rows traced on its own, so that strips can be traced on several threads. The regions
// that lie wholly in the strip's rows and meet neither the row above it nor its last row are handed on as
// OutlineTracer hands them on, each as soon as it is whole; the parts of the others are left in its seams, for a
// SeamJoiner. Before each grid line `line` the strip traces, onLine(line) is called: the regions handed on after
// it end in row line - 1.
class OutlineStrip {
public:
    using OnLine = std::function<void(std::int32_t line)>;

    // The strip of rows first .. last - 1 of a picture width x height.
    OutlineStrip(std::int32_t width, std::int32_t height, std::int32_t first, std::int32_t last,
                 OutlineTracer::OnRegion onRegion, OnLine onLine);
    ~OutlineStrip();
    OutlineStrip(const OutlineStrip&) = delete;
    OutlineStrip& operator=(const OutlineStrip&) = delete;

    // Where first > 0, the row above the strip (first - 1) comes first; then rows first .. last - 1, as
    // OutlineTracer::addRow takes them, while needsRow(). Throws std::logic_error past the strip's last row.
    void addRow(const std::uint64_t* words);
    // Whether the strip wants the next row.
    bool needsRow() const;
    // Once no row is needed: hands on the regions that end in the picture's last row, where the strip holds it,
    // and leaves the open parts in the seams. Throws std::logic_error while a row is needed.
    void finish();
    // Once finished: what the strip counted, for a StrokeTally; then the strip may begin again.
    StripCounts takeCounts();
    // Once finished: the seams, swapped into `into`.
    void takeSeams(StripSeams& into);
    // Once finished, begins the strip of rows first .. last - 1 of the same picture, with the room of this one.
    void restart(std::int32_t first, std::int32_t last);

    std::int32_t first() const { return first_; }
    std::int32_t last() const { return last_; }

private:
    std::int32_t first_;
    std::int32_t last_;
    bool aboveRead_;
    std::unique_ptr<OutlineTracer::State> state_;
};

// Links the seams of a picture's strips, strip by strip, top to bottom, into the regions that cross them: each
// region, once whole, as OutlineTracer hands it on. The regions that end in the lines of a strip are handed on
// when its seams are added, by the line below their last row, then by their first pixel; in each line of the
// picture they come before the strips' own regions of that line. The region handed on may be swapped out of the
// call, to be kept without a copy; it is the joiner's only during the call. Memory: the corners of the regions still
// open.
class SeamJoiner {
public:
    using OnRegion = std::function<void(std::int32_t line, Region& region)>;

    SeamJoiner();
    ~SeamJoiner();
    SeamJoiner(const SeamJoiner&) = delete;
    SeamJoiner& operator=(const SeamJoiner&) = delete;

    // The next strip's seams. Throws std::logic_error where they do not begin where the last strip ended.
    void add(const StripSeams& seams, const OnRegion& onRegion);
    // The counts of the regions handed on.
    OutlineCounts counts() const;

private:
    class State;
    std::unique_ptr<State> state_;
};

// Adds up what the strips of a picture found, strip by strip, top to bottom: the counts of their regions, and the
// runs of ink for the stroke width (a vertical run may cross several strips). counts() and strokeWidth() are then
// OutlineTracer's for the whole picture.
class StrokeTally {
public:
    StrokeTally(std::int32_t width, std::int32_t height);
    // What the next strip counted.
    void add(const StripCounts& strip);
    OutlineCounts counts() const { return counts_; }
    std::int32_t strokeWidth() const;

private:
    std::int32_t next_ = 0;
    OutlineCounts counts_;
    std::vector<std::uint64_t> horizontal_;
    std::vector<std::uint64_t> vertical_;
    std::vector<std::int32_t> openSince_;  // where the vertical run open at the last strip's foot began
};

// The same outlines as TraceOutlines, the picture traced in strips of `stripRows` rows, one after another on the
// caller's thread, their seams joined, and the regions handed on line by line: what the engine's worker threads
// do, to be compared with the one-thread way.
template <InkWordSource Source>
OutlineSummary TraceOutlinesInStrips(const Source& source, std::int32_t stripRows, OutlineTracer::OnRegion onRegion)
{
    const std::int32_t width = source.width();
    const std::int32_t height = source.height();
    stripRows = std::max(stripRows, 1);
    StrokeTally tally(width, height);
    SeamJoiner joiner;
    StripSeams seams;
    std::vector<std::uint64_t> row(static_cast<std::size_t>((width + 63) / 64));
    const auto read = [&](std::int32_t r) {
        for (std::size_t k = 0; k < row.size(); ++k)
            row[k] = source.inkWord(r, static_cast<int>(k));
        return row.data();
    };
    struct Handed {
        std::int32_t line;
        bool own;  // a strip's own region: after the joined ones of its line
        Region region;
    };
    std::vector<Handed> handed;
    std::int32_t line = 0;
    // One strip begun again for each, as a worker thread does.
    OutlineStrip strip(
        width, height, 0, std::min(height, stripRows),
        [&](const Region& region) { handed.push_back({line, true, region}); }, [&](std::int32_t at) { line = at; });
    for (std::int32_t first = 0; first < height; first += stripRows) {
        if (first > 0) {
            strip.restart(first, std::min(height, first + stripRows));
            strip.addRow(read(first - 1));
        }
        for (std::int32_t r = first; strip.needsRow(); ++r)
            strip.addRow(read(r));
        strip.finish();
        tally.add(strip.takeCounts());
        strip.takeSeams(seams);
        joiner.add(seams, [&](std::int32_t at, const Region& region) { handed.push_back({at, false, region}); });
    }
    std::stable_sort(handed.begin(), handed.end(), [](const Handed& a, const Handed& b) {
        return a.line != b.line ? a.line < b.line : a.own < b.own;
    });
    for (const Handed& h : handed)
        onRegion(h.region);
    OutlineCounts counts = tally.counts();
    counts.regions += joiner.counts().regions;
    counts.holes += joiner.counts().holes;
    counts.corners += joiner.counts().corners;
    return {counts, tally.strokeWidth()};
}

// Joins a region's holes to its outer loop into one closed point list, as polygons without holes (a KiCad
// fp_poly, a Gerber region) need: holes in the order of their first pixel, each by a cut of zero width (two
// coincident edges) running straight up from its first corner, along that grid line, to the first edge above it,
// of the outer loop or of a hole already joined; a hole that touches such a loop at its first corner (a pinch
// point) is joined there. No cut crosses another or a loop. The list starts at the outer
// loop's first point, runs clockwise as seen and has corners only; a region without holes gives its outer loop.
//
// The region must be one as OutlineTracer hands on; one that is not may throw std::invalid_argument. The
// buffers are kept from call to call, so one RegionFracture serves many regions without allocating.
class RegionFracture {
public:
    // The joined loop, valid until the next call.
    const Loop& operator()(const Region& region);

private:
    struct Edge {
        std::int32_t y;
        std::int32_t x1;
        std::int32_t x2;
        std::int32_t loop;
        std::int32_t index;
        bool east;
    };
    struct Cut {
        std::int32_t loop;   // the loop whose edge the cut meets
        std::int32_t index;  // that edge, from point index to the next
        std::int32_t x;
        std::int32_t y;
        std::int32_t hole;  // the hole joined: 1 + its index among the region's holes
    };
    struct Frame {
        std::int32_t loop;
        std::int32_t point;
        std::int32_t cut;
        bool pointWritten;
        GridPoint top;  // where the cut to this loop meets the edge above
    };
    void put(GridPoint point);
    // Every horizontal edge of the region's loops (each corner checked to lie in low .. high), sorted into rows.
    void sortEdges(const Region& region, GridPoint low, GridPoint high);
    // Where each hole's cut meets an edge of a loop before it, sorted along the loops.
    void findCuts(const Region& region, GridPoint low, GridPoint high);
    // The joined loop: round the outer loop, at each cut down round the hole and back up.
    void walk(const Region& region);

    Loop joined_;
    std::vector<Edge> edges_;
    std::vector<Edge> sorted_;
    std::vector<std::int32_t> rowStart_;
    std::vector<std::int32_t> lastEdge_;
    std::vector<std::int32_t> arrivalRow_;
    std::vector<std::int32_t> arrival_;
    std::vector<Cut> cuts_;
    std::vector<std::int32_t> loopCuts_;
    std::vector<Frame> frames_;
};

// The joined loop of a region, in a new list.
Loop Fracture(const Region& region);

}  // namespace tessoval
