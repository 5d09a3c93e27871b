// The engine: header, tracks and end of a board, in one place for every caller, every format and every way of
// reading.
#include "engine/Engine.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "shapes/ArtworkView.h"
#include "engine/BoardParts.h"
#include "engine/CurveBoard.h"
#include "shapes/Crop.h"
#include "shapes/Extraction.h"
#include "shapes/Outlines.h"
#include "formats/LayerNames.h"
#include "formats/Formats.h"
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

// The engine's own view of an InkPicture, so the extraction's inner loops call it directly.
struct InkWords {
    const InkPicture& picture;
    std::int32_t width() const { return picture.width(); }
    std::int32_t height() const { return picture.height(); }
    std::uint64_t inkWord(int row, int word) const { return picture.inkWord(row, word); }
};

// A picture's ink read in place from its packed rows.
struct PackedWords {
    PackedInk ink;
    std::int32_t w;
    std::int32_t h;
    std::int32_t width() const { return w; }
    std::int32_t height() const { return h; }
    std::uint64_t inkWord(int row, int word) const { return PackedInkWord(ink, w, row, word); }
};

// The threshold is the request's: a picture whose ink was found at another cannot give its board.
void RefuseAnotherThreshold(const InkPicture& picture, const BoardRequest& request)
{
    if (picture.threshold() != request.artwork.threshold)
        throw std::invalid_argument("ink found at threshold " + std::to_string(picture.threshold()) +
                                    " read for a request at threshold " +
                                    std::to_string(request.artwork.threshold));
}

// Calls use(source) with the picture's ink words, read in place where the picture holds them packed.
template <class Use>
decltype(auto) WithInkWords(const InkPicture& picture, const BoardRequest& request, Use&& use)
{
    RefuseAnotherThreshold(picture, request);
    if (const std::optional<PackedInk> packed = picture.packedInk())
        return use(PackedWords{*packed, picture.width(), picture.height()});
    return use(InkWords{picture});
}

template <ShapeWriter Writer, class Extract>
BoardSummary WriteAs(const BoardLayout& layout, OutputSink& sink, Extract&& extract)
{
    const std::uint64_t before = sink.bytesTaken();
    Writer writer(sink);
    writer.begin(layout);
    TrackExtent extent;
    extract([&writer, &extent](const Track& track) {
        extent.add(track);
        writer.track(track);
    });
    writer.end();
    sink.flush();
    BoardSummary summary;
    summary.tracks = writer.tracks();
    summary.bytes = sink.bytesTaken() - before;
    summary.extent = extent;
    return summary;
}

// The outlines of the source's ink, traced row by row and each region written as soon as it is whole.
template <ShapeWriter Writer, InkWordSource Source, class Percentages>
BoardSummary WriteOutlinesAs(const Source& source, const BoardLayout& layout, OutputSink& sink,
                             Percentages& percentages)
{
    if constexpr (!OutlineWriter<Writer>) {
        throw BoardError("A Protel board holds tracks only");
    } else {
        const std::uint64_t before = sink.bytesTaken();
        Writer writer(sink);
        writer.begin(layout);
        const std::int32_t h = source.height();
        OutlineTracer tracer(source.width(), h, [&writer](const Region& region) { writer.region(region); });
        std::vector<std::uint64_t> row(static_cast<std::size_t>((source.width() + 63) / 64));
        for (std::int32_t r = 0; r < h; ++r) {
            percentages(detail::Percent(r, h));
            for (std::size_t k = 0; k < row.size(); ++k)
                row[k] = source.inkWord(r, static_cast<int>(k));
            tracer.addRow(row.data());
        }
        tracer.finish();
        percentages(100);
        writer.end();
        sink.flush();
        BoardSummary summary;
        summary.bytes = sink.bytesTaken() - before;
        const OutlineCounts counts = tracer.counts();
        summary.outlines = {counts.regions, counts.holes, counts.corners, tracer.strokeWidth()};
        return summary;
    }
}

// Calls use(source) with the source, or with its ink's box where the request crops.
template <InkWordSource Source, class Use>
decltype(auto) WithCrop(const Source& source, const BoardRequest& request, Use&& use)
{
    if (request.crop)
        return use(CroppedWords<Source>(source, FindInkBox(source)));
    return use(source);
}

}  // namespace

void CheckShapesAndMask(const BoardRequest& request)
{
    const bool outlines = request.shapes == ShapeKind::Outlines;
    const FormatInfo& format = InfoOf(request.format);
    if ((request.curves.art || request.curves.outline) && !format.shapes.outlines)
        throw BoardError("A Protel board holds tracks only");
    if ((request.curves.art || request.curves.outline) && !outlines)
        throw BoardError("Curves are fitted to outlines: use --shapes outlines or curves");
    if (outlines && !format.shapes.outlines)
        throw BoardError("A Protel board holds tracks only");
    if (!outlines && !format.shapes.tracks)
        throw BoardError("A DXF drawing holds outlines only");
    if (!outlines && request.size.kind != SizeChoice::Kind::Width)
        throw BoardError("Tracks are one width apart: choose the size with --width, or use --shapes outlines");
    if (request.mask) {
        if (request.format == OutputFormat::Protel)
            throw BoardError("A Protel board has no mask layer");
        if (!MaskOf(request.settings.layer))
            throw BoardError("A mask opening goes with top or bottom copper");
    }
}

namespace {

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
    parts::Relay<Source, Writer, Percentages>(source, layout, request.jobs, request.workers, writer, sink,
                                              percentages, tally)
        .run();
    writer.end();
    sink.flush();
    BoardSummary summary;
    summary.tracks = tally.tracks;
    summary.bytes = sink.bytesTaken() - before;
    summary.extent = tally.extent;
    return summary;
}

// Checks the request for the layout, then calls write.template operator()<Writer>() with the writer of the
// request's format.
template <class Write>
BoardSummary WithWriter(const BoardLayout& layout, const BoardRequest& request, Write&& write)
{
    InfoOf(request.format).check(layout);
    return WithWriterOf(request.format, FormatWriters{}, std::forward<Write>(write));
}

// Calls use(source) with the picture's ink words as the artwork options turn them.
template <class Words, class Use>
decltype(auto) WithArtwork(const Words& words, const ArtworkOptions& artwork, Use&& use)
{
    if (artwork.negative || artwork.mirror)
        return use(ArtworkWords(words, artwork.negative, artwork.mirror));
    return use(words);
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

BoardLayout LayoutOf(std::int32_t width, std::int32_t height, const BoardRequest& request)
{
    CheckShapesAndMask(request);
    BoardLayout layout;
    layout.width = width;
    layout.height = height;
    layout.layer = request.settings.layer;
    layout.trackWidth = request.settings.width;
    layout.outlines = request.shapes == ShapeKind::Outlines;
    layout.pitch = std::int64_t{request.settings.width} * kNanometresPerMil;
    if (layout.outlines) {
        try {
            layout.pitch = PitchOf(request.size, width, request.settings.width);
        } catch (const SizeError& error) {
            throw BoardError(error.what());
        }
    }
    if (request.mask)
        layout.mask = MaskOf(request.settings.layer);
    if (FitsCurves(request) && TolerancePixels(request.curves, layout.pitch) > 10)
        throw BoardError("The tolerance must be at most 10 pixels (" + MillimetreText(10 * layout.pitch) +
                         " mm at this pitch)");
    layout.name = request.name;
    return layout;
}

void CheckBoardRequest(std::int32_t width, std::int32_t height, const BoardRequest& request)
{
    // A cropped picture's size is known only once its ink is read: the engine checks it then.
    if (request.crop) {
        CheckShapesAndMask(request);
        return;
    }
    InfoOf(request.format).check(LayoutOf(width, height, request));
}

void VisitTracks(const InkPicture& picture, const BoardRequest& request, const TrackListener& onTrack,
                 const std::optional<PictureArea>& area)
{
    WithInkWords(picture, request, [&](const auto& words) {
        WithArtwork(words, request.artwork, [&](const auto& source) { VisitTracksOf(source, onTrack, area); });
    });
}

BoardSummary WriteBoard(const InkPicture& picture, const BoardRequest& request, OutputSink& sink,
                        const PercentListener& onPercentChange)
{
    auto percentages = PercentagesFor(onPercentChange);
    CheckShapesAndMask(request);
    return WithInkWords(picture, request, [&](const auto& words) {
        return WithArtwork(words, request.artwork, [&](const auto& artwork) {
            return WithCrop(artwork, request, [&](const auto& source) {
                const BoardLayout layout = LayoutOf(source.width(), source.height(), request);
                BoardSummary summary = WithWriter(layout, request, [&]<class Writer>() {
                    if (layout.outlines && FitsCurves(request))
                        return WriteCurvesAs<Writer>(source, layout, request, sink, percentages);
                    if (layout.outlines)
                        return WriteOutlinesAs<Writer>(source, layout, sink, percentages);
                    // A drawing's mask layer is a group of its own after the layer's, gathered by the one
                    // writer that writes both: such a drawing is made on the caller's thread alone.
                    const bool maskGroup = layout.mask && request.format == OutputFormat::Svg;
                    if (request.jobs > 1 && !maskGroup)
                        return WriteInParts<Writer>(source, layout, request, sink, percentages);
                    return WriteAs<Writer>(layout, sink, [&](auto&& onTrack) {
                        ExtractTracksFromInkWords(source, onTrack, percentages);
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
    WithInkWords(picture, request, [&](const auto& words) {
        WithArtwork(words, request.artwork, [&](const auto& artwork) {
            WithCrop(artwork, request, [&](const auto& source) {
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
    const BoardLayout layout = LayoutOf(picture.width(), picture.height(), request);
    return WithWriter(layout, request, [&]<class Writer>() {
        return WriteAs<Writer>(layout, sink, [&](auto&& onTrack) {
            ExtractTracks(plain ? picture : artworkPicture, onTrack, percentages);
        });
    });
}

}  // namespace tessoval
