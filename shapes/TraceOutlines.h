// The outlines of a whole picture traced on the caller's thread, for those that only draw or count them (the
// desktop's preview): the tracer's own header stays out of theirs, so a change to the tracer rebuilds no window.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "shapes/Extraction.h"
#include "shapes/Shapes.h"

namespace tessoval {

// What a writer's summary tells of the outlines traced so far.
struct OutlineCounts {
    std::uint64_t regions = 0;  // regions handed on
    std::uint64_t holes = 0;    // their holes, every loop but the outer ones
    std::uint64_t corners = 0;  // points of every loop, outer loops and holes
    bool operator==(const OutlineCounts&) const = default;
};

// What tracing a whole picture found: the counts and the stroke width.
struct OutlineSummary {
    OutlineCounts counts;
    std::int32_t strokeWidth = 0;
};

// Fills `words` with row `row`'s packed ink, (width + 63) / 64 words.
using InkRowReader = std::function<void(std::int32_t row, std::uint64_t* words)>;
using OnTracedRegion = std::function<void(const Region&)>;

// Traces a picture of width x height whose rows `readRow` hands out top to bottom, each region handed to
// `onRegion` as soon as it is whole (the one-thread tracer's order).
OutlineSummary TraceRows(std::int32_t width, std::int32_t height, const InkRowReader& readRow, OnTracedRegion onRegion);

// Traces a whole picture that hands out its ink as packed words.
template <InkWordSource Source>
OutlineSummary TraceOutlines(const Source& source, OnTracedRegion onRegion)
{
    const int words = (source.width() + 63) / 64;
    return TraceRows(
        source.width(), source.height(),
        [&source, words](std::int32_t row, std::uint64_t* into) {
            for (int k = 0; k < words; ++k)
                into[k] = source.inkWord(row, k);
        },
        std::move(onRegion));
}

}  // namespace tessoval
