// Every format's writer, and what the engine asks of one. Private to the engine: the writers are called without
// a virtual call per shape, so the engine is compiled once for each.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "shapes/Curves.h"
#include "shapes/Shapes.h"
#include "formats/DxfWriter.h"
#include "formats/Formats.h"
#include "formats/GerberWriter.h"
#include "formats/KiCadBoardWriter.h"
#include "formats/KiCadWriter.h"
#include "formats/ProtelWriter.h"
#include "formats/SvgWriter.h"
#include "io/OutputSink.h"

namespace tessoval {

// A writer: made on a sink, told the board (begin), then handed its shapes in pixels, then closed (end). check()
// refuses, before any byte, a board its format cannot hold. Writers of one board on several sinks (the engine's
// worker threads) each begin() with the same layout, and their track() bytes, joined, are one writer's.
template <class W>
concept ShapeWriter = std::constructible_from<W, OutputSink&> &&
                      requires(W writer, const W constWriter, const BoardLayout& layout, const Track& track) {
                          { W::kFormat } -> std::convertible_to<OutputFormat>;
                          W::check(layout);
                          writer.begin(layout);
                          writer.track(track);
                          writer.end();
                          { constWriter.tracks() } -> std::same_as<std::uint64_t>;
                      };

// A writer that also takes regions, the outlines of ink; only formats whose row holds outlines have one.
template <class W>
concept OutlineWriter = ShapeWriter<W> && requires(W writer, const Region& region) { writer.region(region); };

// A writer that also takes regions fitted with curves.
template <class W>
concept CurveWriter = OutlineWriter<W> && requires(W writer, const CurveRegion& region) { writer.curves(region); };

template <ShapeWriter... Writers>
struct WriterList {
    static constexpr std::size_t size = sizeof...(Writers);
};

// In the order of the table of formats.
using FormatWriters = WriterList<ProtelWriter, KiCadWriter, KiCadBoardWriter, SvgWriter, DxfWriter, GerberWriter>;

namespace detail {

template <ShapeWriter... Writers>
constexpr bool MatchesTheTable(WriterList<Writers...>)
{
    std::size_t i = 0;
    return sizeof...(Writers) == std::size(kFormats) &&
           ((Writers::kFormat == kFormats[i].format &&
             kFormats[i].shapes.outlines == OutlineWriter<Writers> &&
             kFormats[i].shapes.curves == CurveWriter<Writers> && (++i, true)) &&
            ...);
}

}  // namespace detail

static_assert(detail::MatchesTheTable(FormatWriters{}),
              "one writer a row of the table of formats, in its order, holding outlines and curves where the row "
              "says so");

// Calls use.template operator()<Writer>() with the writer of `format`.
template <class Use, ShapeWriter First, ShapeWriter... Rest>
decltype(auto) WithWriterOf(OutputFormat format, WriterList<First, Rest...>, Use&& use)
{
    if constexpr (sizeof...(Rest) == 0) {
        return use.template operator()<First>();  // the table has a writer for every format
    } else {
        if (format == First::kFormat)
            return use.template operator()<First>();
        return WithWriterOf(format, WriterList<Rest...>{}, std::forward<Use>(use));
    }
}

}  // namespace tessoval
