// A board's outlines fitted with curves: every region traced, fitted on the worker threads (each region on its
// own, so the fit does not depend on how many there are), the regions whose fitted loops would cross kept exact,
// and everything written in the tracer's order on the caller's thread. Private to the engine.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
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

// Every region fitted on up to `jobs` threads, each region by itself: the same fits for every `jobs`.
inline std::vector<CurveRegion> FitRegions(const std::vector<Region>& regions, const CurveOptions& options,
                                           int jobs)
{
    std::vector<CurveRegion> fitted(regions.size());
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    const std::size_t threads = std::clamp<std::size_t>(regions.size(), 1, static_cast<std::size_t>(std::max(jobs, 1)));
    // Batches small enough that a few large regions still spread over the threads.
    const std::size_t batch = std::clamp<std::size_t>(regions.size() / (threads * 16), 1, 64);
    const auto work = [&] {
        const std::size_t kBatch = batch;
        for (;;) {
            const std::size_t first = next.fetch_add(kBatch);
            if (first >= regions.size() || failed)
                return;
            try {
                for (std::size_t i = first; i < std::min(regions.size(), first + kBatch); ++i)
                    fitted[i] = FitRegion(regions[i], options);
            } catch (...) {
                if (!failed.exchange(true))
                    failure = std::current_exception();
                return;
            }
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return fitted;
}

// A picture's regions traced, and each fitted, or kept exact where fitted loops would cross.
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
    const std::int32_t h = source.height();
    OutlineTracer tracer(source.width(), h, [&board](const Region& region) { board.regions.push_back(region); });
    std::vector<std::uint64_t> row(static_cast<std::size_t>((source.width() + 63) / 64));
    for (std::int32_t r = 0; r < h; ++r) {
        percentages(detail::Percent(r, 2 * h));
        for (std::size_t k = 0; k < row.size(); ++k)
            row[k] = source.inkWord(r, static_cast<int>(k));
        tracer.addRow(row.data());
    }
    tracer.finish();
    percentages(50);
    CurveOptions options;
    options.pitch = pitch;
    options.tolerance = TolerancePixels(request.curves, pitch);
    board.fitted = FitRegions(board.regions, options, request.jobs);
    KeepCrossingRegionsExact(board.fitted, board.regions, pitch, request.jobs);
    percentages(90);
    board.counts = tracer.counts();
    board.strokeWidth = tracer.strokeWidth();
    return board;
}

}  // namespace tessoval
