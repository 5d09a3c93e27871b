// A board's outlines fitted with curves: every region traced, fitted on the worker threads (each region on its
// own, so the fit does not depend on how many there are), the regions whose fitted loops would cross kept exact,
// and everything written in the tracer's order on the caller's thread. Private to the engine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/EngineTypes.h"
#include "shapes/Curves.h"
#include "shapes/Extraction.h"
#include "shapes/Outlines.h"
#include "formats/Writers.h"
#include "io/OutputSink.h"

namespace tessoval {

// Whether the request fits curves to the board's outlines.
inline bool FitsCurves(const BoardRequest& request)
{
    return request.shapes == ShapeKind::Outlines && request.curves.fitsLayer(request.settings.layer);
}

// The tolerance in pixels of the pitch.
inline double TolerancePixels(const CurveChoice& curves, std::int64_t pitch)
{
    return curves.toleranceNm > 0 ? double(curves.toleranceNm) / double(pitch) : curves.tolerancePixels;
}

// A picture traced, its regions fitted in batches on the worker threads and decided as they come, each handed to
// onRegion(exact, fitted) in the tracer's order (fitted.exact set where it is written exact): only the regions
// near the rows being traced are held.
template <InkWordSource Source, class Percentages, class OnRegion>
OutlineSummary FitOutlines(const Source& source, std::int64_t pitch, const BoardRequest& request,
                           Percentages& percentages, OnRegion&& onRegion)
{
    const std::int32_t w = source.width();
    const std::int32_t h = source.height();
    CurveOptions options;
    options.pitch = pitch;
    options.tolerance = TolerancePixels(request.curves, pitch);
    CrossingWindow window(w, h, options, request.jobs,
                          [&onRegion](const Region& exact, const CurveRegion& fitted) { onRegion(exact, fitted); });
    std::vector<Region> batch;
    OutlineTracer tracer(w, h, [&batch](const Region& region) { batch.push_back(region); });
    // Batches of a set size, whatever the threads, so that the same regions are held every time.
    constexpr std::size_t kBatch = 1024;
    std::vector<std::uint64_t> row(static_cast<std::size_t>((w + 63) / 64));
    for (std::int32_t r = 0; r < h; ++r) {
        percentages(detail::Percent(r, h));
        for (std::size_t k = 0; k < row.size(); ++k)
            row[k] = source.inkWord(r, static_cast<int>(k));
        window.rowRead(r, row.data());
        tracer.addRow(row.data());
        if (batch.size() >= kBatch)
            window.add(batch);
    }
    tracer.finish();
    window.add(batch);
    window.finish();
    return {tracer.counts(), tracer.strokeWidth()};
}

// A picture's regions traced, and each fitted, or kept exact where fitted loops would cross: all of them at once.
struct FittedBoard {
    std::vector<Region> regions;
    std::vector<CurveRegion> fitted;
    OutlineCounts counts;
    std::int32_t strokeWidth = 0;
};

template <InkWordSource Source, class Percentages>
FittedBoard FitBoard(const Source& source, std::int64_t pitch, const BoardRequest& request, Percentages& percentages)
{
    FittedBoard board;
    const OutlineSummary traced =
        FitOutlines(source, pitch, request, percentages, [&board](const Region& exact, const CurveRegion& fitted) {
            board.regions.push_back(exact);
            board.fitted.push_back(fitted);
        });
    percentages(90);
    board.counts = traced.counts;
    board.strokeWidth = traced.strokeWidth;
    return board;
}

}  // namespace tessoval
