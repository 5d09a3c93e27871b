// The engine: header, tracks and end of a board, in one place for every caller, every format and every way of
// reading.
#include "conversion/Engine.h"

#include <algorithm>
#include <cctype>

#include "conversion/ArtworkView.h"
#include "formats/ProtelWriter.h"
#include "conversion/BoardParts.h"
#include "formats/KiCadWriter.h"
#include "formats/SvgWriter.h"

namespace tessoval {
namespace {

// The percentage listener the extraction calls: forwards changes only, and costs nothing when nobody listens.
class Percentages {
public:
    explicit Percentages(const PercentListener& listener) : listener_(listener) {}
    void operator()(int percent)
    {
        if (percent != last_ && listener_) {
            last_ = percent;
            listener_(percent);
        }
    }

private:
    const PercentListener& listener_;
    int last_ = -1;
};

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

// Calls use(source) with the picture's ink words, read in place where the picture holds them packed.
template <class Use>
decltype(auto) WithInkWords(const InkPicture& picture, Use&& use)
{
    if (const std::optional<PackedInk> packed = picture.packedInk())
        return use(PackedWords{*packed, picture.width(), picture.height()});
    return use(InkWords{picture});
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The three writers, each opened for the picture the same way.
void Begin(BoardFileWriter& writer, std::int32_t width, std::int32_t height, const BoardRequest& request)
{
    writer.begin(static_cast<std::int16_t>(height), request.settings, width);
}
void Begin(KiCadFootprintWriter& writer, std::int32_t width, std::int32_t height, const BoardRequest& request)
{
    writer.begin(width, height, request.settings, request.name);
}
void Begin(SvgWriter& writer, std::int32_t width, std::int32_t height, const BoardRequest& request)
{
    writer.begin(width, height, request.settings);
}

template <class Writer, class Extract>
BoardSummary WriteAs(std::int32_t width, std::int32_t height, const BoardRequest& request, OutputSink& sink,
                     Extract&& extract)
{
    const std::uint64_t before = sink.bytesTaken();
    Writer writer(sink);
    Begin(writer, width, height, request);
    TrackExtent extent;
    extract([&writer, &extent](const Track& track, const auto&... cells) {
        extent.add(track);
        if constexpr (requires { writer.track(track, cells...); })
            writer.track(track, cells...);
        else
            writer.track(track);
    });
    writer.end();
    sink.flush();
    return {writer.tracks(), sink.bytesTaken() - before, extent};
}

// The same board with the tracks found and formatted on worker threads; the bytes, the percentages and the
// errors reach the caller's thread in the one-thread order.
template <class Writer, class Source>
BoardSummary WriteInParts(const Source& source, const BoardRequest& request, OutputSink& sink,
                          Percentages& percentages)
{
    const std::uint64_t before = sink.bytesTaken();
    const std::int32_t width = source.width();
    const std::int32_t height = source.height();
    Writer writer(sink);
    Begin(writer, width, height, request);
    std::uint64_t tracks = 0;
    TrackExtent extent;
    parts::Run(
        source, request.settings, request.jobs,
        [&](OutputSink& partSink) {
            Writer partWriter(partSink);
            Begin(partWriter, width, height, request);
            return partWriter;
        },
        [&sink](std::string_view bytes) { sink.writeThrough(bytes); }, percentages, tracks, extent, writer, sink);
    writer.end();
    sink.flush();
    return {tracks, sink.bytesTaken() - before, extent};
}

// Checks the request for a picture `width` x `height`, then calls write.template operator()<Writer>() with the
// writer of the request's format.
template <class Write>
BoardSummary WithWriter(std::int32_t width, std::int32_t height, const BoardRequest& request, Write&& write)
{
    CheckBoardRequest(width, height, request);
    switch (request.format) {
    case OutputFormat::KiCad:
        return write.template operator()<KiCadFootprintWriter>();
    case OutputFormat::Svg:
        return write.template operator()<SvgWriter>();
    case OutputFormat::Protel:
        break;
    }
    return write.template operator()<BoardFileWriter>();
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

    // A track of this part where it lies on the board of the whole picture.
    Track onWholeBoard(Track track) const
    {
        const std::int32_t t = track.width;
        const std::int32_t dx = word_ * 64 * t;
        const std::int32_t dy = (source_.height() - top_ - height_) * t;
        track.x1 += dx;
        track.x2 += dx;
        track.y1 += dy;
        track.y2 += dy;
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
void VisitTracksOf(const Source& source, const BoardRequest& request, const TrackListener& onTrack,
                   const std::optional<PictureArea>& area)
{
    if (!area) {
        ExtractTracksFromInkWords(source, request.settings, onTrack, NoProgress{});
        return;
    }
    const AreaWords<Source> part(source, *area);
    ExtractTracksFromInkWords(
        part, request.settings, [&](const Track& track) { onTrack(part.onWholeBoard(track)); }, NoProgress{});
}

}  // namespace

std::string_view ExtensionOf(OutputFormat format)
{
    switch (format) {
    case OutputFormat::KiCad: return ".kicad_mod";
    case OutputFormat::Svg: return ".svg";
    case OutputFormat::Protel: break;
    }
    return ".Pcb";
}

std::optional<OutputFormat> FormatNamed(std::string_view name)
{
    for (auto [text, format] : {std::pair{"protel", OutputFormat::Protel}, std::pair{"kicad", OutputFormat::KiCad},
                                std::pair{"svg", OutputFormat::Svg}})
        if (SameIgnoringCase(name, text))
            return format;
    return std::nullopt;
}

std::optional<OutputFormat> FormatOfFileName(std::string_view fileName)
{
    for (OutputFormat format : {OutputFormat::Protel, OutputFormat::KiCad, OutputFormat::Svg}) {
        const std::string_view extension = ExtensionOf(format);
        if (fileName.size() > extension.size() &&
            SameIgnoringCase(fileName.substr(fileName.size() - extension.size()), extension) &&
            fileName[fileName.size() - extension.size() - 1] != '/')
            return format;
    }
    return std::nullopt;
}

void CheckBoardRequest(std::int32_t width, std::int32_t height, const BoardRequest& request)
{
    if (request.format == OutputFormat::Protel)
        return;
    const LineWidth t = request.settings.width;
    if (t < 1 || t > 99)
        throw BoardError("Width " + std::to_string(t) + " cannot be drawn");
    if (request.format != OutputFormat::KiCad)
        return;
    if (KiCadLayerName(request.settings.layer).empty())
        throw BoardError("Layer " + std::to_string(request.settings.layer) + " has no KiCad layer");
    // The outermost lines reach W t / 2 mil = W t 0.0127 mm from the origin, with their round ends.
    constexpr std::int64_t kReach = 1500 * 10000;  // in ten-thousandths of a mm
    if (std::int64_t{std::max(width, height)} * t * 127 > kReach)
        throw BoardError("Picture is too large for a KiCad footprint at this width");
}

void VisitTracks(const InkPicture& picture, const BoardRequest& request, const TrackListener& onTrack,
                 const std::optional<PictureArea>& area)
{
    WithInkWords(picture, [&](const auto& words) {
        WithArtwork(words, request.artwork,
                    [&](const auto& source) { VisitTracksOf(source, request, onTrack, area); });
    });
}

BoardSummary WriteBoard(const InkPicture& picture, const BoardRequest& request, OutputSink& sink,
                        const PercentListener& onPercentChange)
{
    Percentages percentages(onPercentChange);
    const std::int32_t width = picture.width();
    const std::int32_t height = picture.height();
    return WithInkWords(picture, [&](const auto& words) {
        return WithArtwork(words, request.artwork, [&](const auto& source) {
            return WithWriter(width, height, request, [&]<class Writer>() {
                if (request.jobs > 1)
                    return WriteInParts<Writer>(source, request, sink, percentages);
                return WriteAs<Writer>(width, height, request, sink, [&](auto&& onTrack) {
                    ExtractTracksFromInkWords(source, request.settings, onTrack, percentages);
                });
            });
        });
    });
}

BoardSummary WriteBoardPixelByPixel(const PixelSource& picture, const BoardRequest& request, OutputSink& sink,
                                    const PercentListener& onPercentChange)
{
    Percentages percentages(onPercentChange);
    const ArtworkPixels artworkPicture(picture, request.artwork);
    const bool plain = request.artwork == ArtworkOptions{};
    return WithWriter(picture.width(), picture.height(), request, [&]<class Writer>() {
        return WriteAs<Writer>(picture.width(), picture.height(), request, sink, [&](auto&& onTrack) {
            ExtractTracks(plain ? picture : artworkPicture, request.settings, onTrack, percentages);
        });
    });
}

}  // namespace tessoval
