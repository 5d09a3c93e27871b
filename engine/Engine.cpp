// The engine: header, tracks and end of a board, in one place for every caller, every format and every way of
// reading.
#include "engine/Engine.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "shapes/ArtworkView.h"
#include "engine/BoardParts.h"
#include "engine/CurveBoard.h"
#include "engine/InkWords.h"
#include "engine/OutlineParts.h"
#include "shapes/Crop.h"
#include "shapes/Extraction.h"
#include "shapes/Outlines.h"
#include "shapes/Rules.h"
#include "formats/LayerNames.h"
#include "formats/Formats.h"
#include "formats/KiCadForms.h"
#include "formats/KiCadWriter.h"
#include "formats/Writers.h"

namespace tessoval {
namespace {

// The percentage listener the extraction calls: forwards changes only, to a listener where there is one.
auto PercentagesFor(const PercentListener& listener)
{
    return OnProgressChange([&listener](int percent) {
        if (listener)
            listener(percent);
    });
}

// A writer whose file holds the shapes in more than one group (an SVG drawing's mask layer) is handed them once a
// group: nextGroup() closes one and opens the next, false after the last.
template <class Writer>
bool NextGroup(Writer& writer)
{
    if constexpr (requires { writer.nextGroup(); })
        return writer.nextGroup();
    else
        return false;
}

template <class Writer>
int GroupsOf(const BoardLayout& layout)
{
    if constexpr (requires { Writer::groups(layout); })
        return Writer::groups(layout);
    else
        return 1;
}

// The percentages of one of `groups` passes over the picture, as parts of one run from 0 to 100.
template <class Percentages>
struct PassPercentages {
    Percentages& percentages;
    int pass;
    int groups;
    void operator()(int percent) { percentages((pass * 100 + percent) / groups); }
};

// Calls shapes(percentages) once a group of the writer's file, the writer moved on to the next group between.
template <class Writer, class Percentages, class Shapes>
void ForEachGroup(Writer& writer, const BoardLayout& layout, Percentages& percentages, Shapes&& shapes)
{
    const int groups = GroupsOf<Writer>(layout);
    if (groups == 1) {
        shapes(percentages, 0);
        return;
    }
    for (int pass = 0;; ++pass) {
        PassPercentages<Percentages> part{percentages, pass, groups};
        shapes(part, pass);
        if (!NextGroup(writer))
            return;
    }
}

// extract(onTrack, percent) hands each track to onTrack, telling its percentages to percent.
template <ShapeWriter Writer, class Percentages, class Extract>
BoardSummary WriteAs(const BoardLayout& layout, OutputSink& sink, Percentages& percentages, Extract&& extract)
{
    const std::uint64_t before = sink.bytesTaken();
    Writer writer(sink);
    writer.begin(layout);
    TrackExtent extent;
    ForEachGroup(writer, layout, percentages, [&]<class Percent>(Percent& percent, int) {
        extract(
            [&writer, &extent](const Track& track) {
                extent.add(track);
                writer.track(track);
            },
            percent);
    });
    writer.end();
    sink.flush();
    BoardSummary summary;
    summary.tracks = writer.tracks();
    summary.bytes = sink.bytesTaken() - before;
    summary.extent = extent;
    return summary;
}

// The mask opening of the source's ink grown by the request's margin, traced on the caller's thread and handed to
// the writer's mask (for a drawing whose mask is a group of its own, in that group's pass).
template <class Writer, InkWordSource Source>
void WriteGrownMask(const Source& source, const BoardLayout& layout, const BoardRequest& request, Writer& writer)
{
    if constexpr (requires(const Region& region) { writer.maskRegion(region); }) {
        // The copper on a plane reaching past the picture, so that openings grow beyond its edges too.
        const std::int32_t reach = layout.maskReach;
        const BitPlane copper = PlaneOf(source);
        BitPlane padded(copper.width() + 2 * reach, copper.height() + 2 * reach);
        for (std::int32_t r = 0; r < copper.height(); ++r)
            for (std::int32_t c = 0; c < copper.width(); ++c)
                if (copper.at(c, r))
                    padded.set(c + reach, r + reach);
        const BitPlane grown = Grown(padded, request.maskMargin, layout.pitch);
        const std::int32_t h = grown.height();
        Region moved;
        auto shifted = [reach](Loop& loop, const Loop& from) {
            loop.resize(from.size());
            for (std::size_t i = 0; i < from.size(); ++i)
                loop[i] = {from[i].x - reach, from[i].y - reach};
        };
        OutlineTracer tracer(grown.width(), h, [&](const Region& region) {
            shifted(moved.outer, region.outer);
            moved.holes.resize(region.holes.size());
            for (std::size_t i = 0; i < region.holes.size(); ++i)
                shifted(moved.holes[i], region.holes[i]);
            writer.maskRegion(moved);
        });
        std::vector<std::uint64_t> row(static_cast<std::size_t>(grown.words()));
        for (std::int32_t r = 0; r < h; ++r) {
            for (std::size_t k = 0; k < row.size(); ++k)
                row[k] = ReverseBits(grown.row(r)[k]);
            tracer.addRow(row.data());
        }
        tracer.finish();
    } else {
        throw BoardError(std::string(InfoOf(Writer::kFormat).aFile) +
                         " holds one layer: write the mask with --layer F.Mask");
    }
}

// The outlines of the source's ink, traced row by row and each region written as soon as it is whole; with more
// than one job, in strips on worker threads, the same bytes. A mask grown beyond the copper is traced apart.
template <ShapeWriter Writer, InkWordSource Source, class Percentages>
BoardSummary WriteOutlinesAs(const Source& source, const BoardLayout& layout, const BoardRequest& request,
                             OutputSink& sink, Percentages& percentages)
{
    if constexpr (!OutlineWriter<Writer>) {
        throw BoardError(std::string(InfoOf(Writer::kFormat).aFile) + " holds tracks only");
    } else {
        const std::uint64_t before = sink.bytesTaken();
        Writer writer(sink);
        writer.begin(layout);
        std::size_t workers = parts::OutlineWorkers(source.width(), source.height(), request.jobs, request.workers);
        if constexpr (requires { Writer::numbersEntities(layout); })
            if (Writer::numbersEntities(layout))
                workers = 0;
        OutlineSummary traced;
        ForEachGroup(writer, layout, percentages, [&]<class Percent>(Percent& percent, int pass) {
            if (pass > 0 && layout.maskApart) {
                // The mask layer's own group: the grown opening instead of the copper again.
                WriteGrownMask(source, layout, request, writer);
                percent(100);
                return;
            }
            // A writer with the mask in the copper's own pass has it after the copper.
            const bool maskAfter = layout.maskApart && GroupsOf<Writer>(layout) == 1;
            OutlineSummary summary;
            std::optional<OutlineSummary> inParts;
            if (workers > 0)
                inParts = parts::OutlineRelay<Source, Writer, Percent>(source, layout, request.workers, workers,
                                                                       writer, sink, percent)
                              .run();
            if (inParts) {
                summary = *inParts;
                if (maskAfter)
                    WriteGrownMask(source, layout, request, writer);
            } else {
                const std::int32_t h = source.height();
                OutlineTracer tracer(source.width(), h, [&writer](const Region& region) { writer.region(region); });
                std::vector<std::uint64_t> row(static_cast<std::size_t>((source.width() + 63) / 64));
                for (std::int32_t r = 0; r < h; ++r) {
                    percent(detail::Percent(r, h));
                    for (std::size_t k = 0; k < row.size(); ++k)
                        row[k] = source.inkWord(r, static_cast<int>(k));
                    tracer.addRow(row.data());
                }
                tracer.finish();
                if (maskAfter)
                    WriteGrownMask(source, layout, request, writer);
                percent(100);
                summary = {tracer.counts(), tracer.strokeWidth()};
            }
            if (pass == 0)
                traced = summary;
        });
        writer.end();
        sink.flush();
        BoardSummary summary;
        summary.bytes = sink.bytesTaken() - before;
        summary.outlines = {traced.counts.regions, traced.counts.holes, traced.counts.corners, traced.strokeWidth};
        return summary;
    }
}

// The outlines fitted with curves, traced, fitted and written as they come, once a group.
template <ShapeWriter Writer, InkWordSource Source, class Percentages>
BoardSummary WriteCurvesAs(const Source& source, const BoardLayout& layout, const BoardRequest& request,
                           OutputSink& sink, Percentages& percentages)
{
    if constexpr (!CurveWriter<Writer>) {
        throw BoardError(std::string(InfoOf(Writer::kFormat).aFile) + " holds tracks only");
    } else {
        const std::uint64_t before = sink.bytesTaken();
        Writer writer(sink);
        writer.begin(layout);
        BoardSummary summary;
        OutlineSummary traced;
        // A file of several groups (an SVG drawing's mask layer) has the picture fitted again for each: the same
        // fit every time.
        ForEachGroup(writer, layout, percentages, [&]<class Percent>(Percent& percent, int pass) {
            const OutlineSummary own = FitOutlines(
                source, layout.pitch, request, percent, [&](const Region& exact, const CurveRegion& fitted) {
                    if (fitted.exact)
                        writer.region(exact);
                    else
                        writer.curves(fitted);
                    if (pass == 0) {
                        const CurveCounts counts = CountPieces(fitted, exact);
                        summary.outlines.corners += counts.lines;
                        summary.outlines.curves += counts.curves;
                    }
                });
            if (pass == 0)
                traced = own;
        });
        percentages(100);
        writer.end();
        sink.flush();
        summary.bytes = sink.bytesTaken() - before;
        summary.outlines.regions = traced.counts.regions;
        summary.outlines.holes = traced.counts.holes;
        summary.outlines.strokeWidth = traced.strokeWidth;
        return summary;
    }
}

// The same board with the tracks found and formatted on worker threads; the bytes, the percentages and the
// errors reach the caller's thread in the one-thread order.
template <ShapeWriter Writer, class Source, class Percentages>
BoardSummary WriteInParts(const Source& source, const BoardLayout& layout, const BoardRequest& request,
                          OutputSink& sink, Percentages& percentages)
{
    const std::uint64_t before = sink.bytesTaken();
    Writer writer(sink);
    writer.begin(layout);
    parts::Tally tally;
    ForEachGroup(writer, layout, percentages, [&]<class Percent>(Percent& percent, int pass) {
        parts::Tally group;
        parts::Relay<Source, Writer, Percent>(source, layout, request.jobs, request.workers, writer, sink, percent,
                                              group)
            .run();
        if (pass == 0)
            tally = group;
    });
    writer.end();
    sink.flush();
    BoardSummary summary;
    summary.tracks = tally.tracks;
    summary.bytes = sink.bytesTaken() - before;
    summary.extent = tally.extent;
    return summary;
}

// The rows and whole 64-column words of a picture around an area, read as a picture of their own.
template <InkWordSource Source>
class AreaWords {
public:
    // Three pixels around the area keep every vertical run that reaches into it three rows long or more.
    static constexpr std::int32_t kMargin = 3;

    AreaWords(const Source& source, const PictureArea& area) : source_(source)
    {
        const std::int32_t w = source.width();
        const std::int32_t h = source.height();
        const std::int32_t left = std::clamp(area.left - kMargin, 0, w);
        const std::int32_t right = std::clamp(area.left + area.width + kMargin, left, w);
        top_ = std::clamp(area.top - kMargin, 0, h);
        height_ = std::clamp(area.top + area.height + kMargin, top_, h) - top_;
        word_ = left / 64;
        width_ = std::min((right + 63) / 64 * 64, w) - word_ * 64;
        if (right == left)
            width_ = height_ = 0;
    }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::uint64_t inkWord(int row, int word) const { return source_.inkWord(top_ + row, word_ + word); }

    // A track of this part where it lies in the whole picture.
    Track inWholePicture(Track track) const
    {
        track.column1 += word_ * 64;
        track.column2 += word_ * 64;
        track.row1 += top_;
        track.row2 += top_;
        return track;
    }

private:
    const Source& source_;
    std::int32_t top_ = 0;
    std::int32_t height_ = 0;
    std::int32_t word_ = 0;
    std::int32_t width_ = 0;
};

template <InkWordSource Source>
void VisitTracksOf(const Source& source, const TrackListener& onTrack, const std::optional<PictureArea>& area)
{
    if (!area) {
        ExtractTracksFromInkWords(source, onTrack, NoProgress{});
        return;
    }
    const AreaWords<Source> part(source, *area);
    ExtractTracksFromInkWords(
        part, [&](const Track& track) { onTrack(part.inWholePicture(track)); }, NoProgress{});
}

}  // namespace

void VisitTracks(const InkPicture& picture, const BoardRequest& request, const TrackListener& onTrack,
                 const std::optional<PictureArea>& area)
{
    ink::WithInkWords(picture, request, [&](const auto& words) {
        ink::WithArtwork(words, request.artwork, [&](const auto& source) { VisitTracksOf(source, onTrack, area); });
    });
}

BoardSummary WriteBoard(const InkPicture& picture, const BoardRequest& request, OutputSink& sink,
                        const PercentListener& onPercentChange)
{
    return WriteBoard(picture, request, GeometryOf(picture, request), sink, onPercentChange);
}

BoardSummary WriteBoard(const InkPicture& picture, const BoardRequest& request, const BoardGeometry& geometry,
                        OutputSink& sink, const PercentListener& onPercentChange)
{
    const PictureArea& part = geometry.part;
    if (part.left < 0 || part.top < 0 || part.width < 0 || part.height < 0 ||
        part.left + part.width > picture.width() || part.top + part.height > picture.height())
        throw std::invalid_argument("a board's part reaching outside its picture");
    auto percentages = PercentagesFor(onPercentChange);
    const BoardLayout& layout = geometry.layout;
    return ink::WithInkWords(picture, request, [&](const auto& words) {
        return ink::WithArtwork(words, request.artwork, [&](const auto& artwork) {
            return ink::WithCrop(artwork, request, part, [&](const auto& source) {
                BoardSummary summary = WithWriterOf(request.format, FormatWriters{}, [&]<class Writer>() {
                    if (layout.outlines && FitsCurves(request))
                        return WriteCurvesAs<Writer>(source, layout, request, sink, percentages);
                    if (layout.outlines)
                        return WriteOutlinesAs<Writer>(source, layout, request, sink, percentages);
                    if (request.jobs > 1)
                        return WriteInParts<Writer>(source, layout, request, sink, percentages);
                    return WriteAs<Writer>(layout, sink, percentages, [&](auto&& onTrack, auto& percent) {
                        ExtractTracksFromInkWords(source, onTrack, percent);
                    });
                });
                summary.width = layout.width;
                summary.height = layout.height;
                summary.pitch = layout.pitch;
                return summary;
            });
        });
    });
}

void VisitCurves(const InkPicture& picture, const BoardRequest& request, const CurveListener& onRegion)
{
    CheckShapesAndMask(request);
    ink::WithInkWords(picture, request, [&](const auto& words) {
        ink::WithArtwork(words, request.artwork, [&](const auto& artwork) {
            PictureArea part{0, 0, artwork.width(), artwork.height()};
            if (request.crop) {
                const InkBox box = FindInkBox(artwork);
                part = {box.left, box.top, box.width, box.height};
            }
            ink::WithCrop(artwork, request, part, [&](const auto& source) {
                const BoardLayout layout = LayoutOf(source.width(), source.height(), request);
                auto none = [](int) {};
                const FittedBoard board = FitBoard(source, layout.pitch, request, none);
                for (std::size_t i = 0; i < board.regions.size(); ++i)
                    onRegion(board.fitted[i], board.regions[i]);
            });
        });
    });
}

BoardSummary WriteBoardPixelByPixel(const PixelSource& picture, const BoardRequest& request, OutputSink& sink,
                                    const PercentListener& onPercentChange)
{
    // The slow path draws tracks alone: it is what the fast one is measured against.
    if (request.shapes != ShapeKind::Tracks || request.crop)
        throw std::invalid_argument("a picture read one pixel at a time gives tracks, uncropped");
    auto percentages = PercentagesFor(onPercentChange);
    const ArtworkPixels artworkPicture(picture, request.artwork);
    const bool plain = request.artwork == ArtworkOptions{};
    const BoardLayout layout = GeometryOf(PictureArea{0, 0, picture.width(), picture.height()}, request).layout;
    return WithWriterOf(request.format, FormatWriters{}, [&]<class Writer>() {
        return WriteAs<Writer>(layout, sink, percentages, [&](auto&& onTrack, auto& percent) {
            ExtractTracks(plain ? picture : artworkPicture, onTrack, percent);
        });
    });
}

}  // namespace tessoval
