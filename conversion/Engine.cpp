// The engine: header, tracks and end of a board, in one place for every caller and every way of reading.
#include "conversion/Engine.h"

#include "conversion/BoardFileWriter.h"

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

template <class Extract>
BoardSummary Write(std::int32_t height, const BoardRequest& request, OutputSink& sink, Extract&& extract)
{
    const std::uint64_t before = sink.bytesTaken();
    BoardFileWriter writer(sink);
    writer.begin(static_cast<std::int16_t>(height), request.settings);
    TrackExtent extent;
    extract([&writer, &extent](const Track& track) {
        extent.add(track);
        writer.track(track);
    });
    writer.end();
    sink.flush();
    return {writer.tracks(), sink.bytesTaken() - before, extent};
}

}  // namespace

BoardSummary WriteBoard(const InkPicture& picture, const BoardRequest& request, OutputSink& sink,
                        const PercentListener& onPercentChange)
{
    Percentages percentages(onPercentChange);
    return Write(picture.height(), request, sink, [&](auto&& onTrack) {
        ExtractTracksFromInkWords(InkWords{picture}, request.settings, onTrack, percentages);
    });
}

BoardSummary WriteBoardPixelByPixel(const PixelSource& picture, const BoardRequest& request, OutputSink& sink,
                                    const PercentListener& onPercentChange)
{
    Percentages percentages(onPercentChange);
    return Write(picture.height(), request, sink, [&](auto&& onTrack) {
        ExtractTracks(picture, request.settings, onTrack, percentages);
    });
}

}  // namespace tessoval
