// The tracks of a board file read back while it is written: the tracks exactly as the engine writes them, for
// comparing other ways of reading them with, without keeping the file.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "shapes/Shapes.h"
#include "formats/ProtelWriter.h"
#include "io/OutputSink.h"
#include "settings/Values.h"

namespace tessoval::testing {

// A track record of a Protel board: its ends in mil (Y up), its width and layer.
struct BoardRecord {
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;
    LineWidth width = 0;
    LayerCode layer = 0;
    bool operator==(const BoardRecord&) const = default;
};

// The record a track of a picture `height` rows high gets on the board.
inline BoardRecord OnProtelBoard(const Track& track, std::int32_t height, ConversionSettings settings)
{
    const LineWidth t = settings.width;
    return {ProtelX(track.column1, t), ProtelY(height, track.row1, t), ProtelX(track.column2, t),
            ProtelY(height, track.row2, t), settings.width, settings.layer};
}

// A sink for a Protel board ("PCB FILE 4") that hands every track record on to a listener as its bytes arrive
// and keeps nothing but an unfinished line. An exception from the listener leaves the sink's write, and so ends
// the conversion writing into it.
class BoardTrackReader final : public OutputSink {
public:
    using Listener = std::function<void(const BoardRecord&)>;
    explicit BoardTrackReader(Listener listener, std::size_t capacity = std::size_t{1} << 16)
        : OutputSink(capacity), listener_(std::move(listener)) {}

    // Track records read so far.
    std::uint64_t tracks() const { return tracks_; }

protected:
    void drain(const char* data, std::size_t size) override;

private:
    void line(const char* begin, const char* end);

    Listener listener_;
    std::string partial_;  // a line whose end has not arrived yet
    bool trackLineNext_ = false;
    std::uint64_t tracks_ = 0;
};

inline void BoardTrackReader::drain(const char* data, std::size_t size)
{
    const char* const end = data + size;
    const char* begin = data;
    while (begin < end) {
        const char* newline = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
        if (newline == nullptr) {
            partial_.append(begin, end);
            return;
        }
        if (partial_.empty()) {
            line(begin, newline);
        } else {
            partial_.append(begin, newline);
            line(partial_.data(), partial_.data() + partial_.size());
            partial_.clear();
        }
        begin = newline + 1;
    }
}

inline void BoardTrackReader::line(const char* begin, const char* end)
{
    if (end > begin && end[-1] == '\r')
        --end;
    if (!trackLineNext_) {
        trackLineNext_ = end - begin == 2 && begin[0] == 'C' && begin[1] == 'T';
        return;
    }
    trackLineNext_ = false;
    // "x1 y1 x2 y2 width layer 1"
    std::int32_t numbers[6];
    for (std::int32_t& number : numbers) {
        while (begin < end && *begin == ' ')
            ++begin;
        const auto [next, error] = std::from_chars(begin, end, number);
        if (error != std::errc())
            return;
        begin = next;
    }
    BoardRecord track;
    track.x1 = numbers[0];
    track.y1 = numbers[1];
    track.x2 = numbers[2];
    track.y2 = numbers[3];
    track.width = static_cast<LineWidth>(numbers[4]);
    track.layer = static_cast<LayerCode>(numbers[5]);
    ++tracks_;
    listener_(track);
}

}  // namespace tessoval::testing
