// Writes a conversion as an ASCII board file ("PCB FILE 4"): one component "BMP1" whose body is one track
// record per track. Every line ends in CR LF; numbers are plain decimal; fields are one blank apart. Board
// coordinates are in mil with Y growing upwards: the centre of pixel (c, r) lies at (c t + 1000, (H - r) t + 100).
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "shapes/Shapes.h"
#include "formats/FormatTypes.h"
#include "io/OutputSink.h"
#include "settings/Values.h"

namespace tessoval {

// Where the centre of a pixel's column or row lies on the Protel board, in mil.
inline std::int32_t ProtelX(std::int32_t column, LineWidth width) { return column * width + 1000; }
inline std::int32_t ProtelY(std::int32_t height, std::int32_t row, LineWidth width)
{
    return (height - row) * width + 100;
}

class ProtelWriter {
public:
    static constexpr OutputFormat kFormat = OutputFormat::Protel;
    // A Protel board holds every board: any layer code, any width.
    static void check(const BoardLayout&) {}

    // The sink stays owned by the caller, who opens it before begin() and closes it after end().
    explicit ProtelWriter(OutputSink& sink) : sink_(sink) {}

    // The eight header lines: designator and comment texts, reference point. The texts of every column's X and
    // every row's Y, and the end every record of this board shares, are made once here.
    void begin(const BoardLayout& layout);
    // One two-line track record, its coordinates' texts copied from the tables.
    void track(const Track& track)
    {
        char* const out = sink_.reserve(kMaxTrackRecord);
        sink_.commit(static_cast<std::size_t>(putTrack(out, track) - out));
        ++tracks_;
    }
    // The closing line "ENDCOMP".
    void end();
    // The tracks from now on go on this layer (an artwork of several layers).
    void nextLayer(LayerCode code);

    // Tracks written since begin().
    std::uint64_t tracks() const { return tracks_; }

private:
    // A record is "CT\r\n", the four coordinates one blank apart, and the record end " width layer 1\r\n".
    // Texts are copied in whole slots (kTextSlot bytes); what a copy writes past its text is overwritten by the
    // next piece or lies beyond the committed record.
    static constexpr std::size_t kRecordStart = 4;   // "CT\r\n"
    static constexpr std::size_t kNumberText = 11;   // "-2147483648"
    static constexpr std::size_t kSixteenBitText = std::numeric_limits<std::uint16_t>::digits10 + 1;  // "65535"
    static constexpr std::size_t kMaxRecordEnd = 1 + kSixteenBitText + 1 + kSixteenBitText + 4;      // "... 1\r\n"
    static constexpr std::size_t kTextSlot = 16;
    static_assert(std::is_same_v<LineWidth, std::uint16_t> && std::is_same_v<LayerCode, std::uint16_t>,
                  "the record end is short enough for one 16-byte copy only because width and layer are 16-bit");
    static_assert(kMaxRecordEnd == kTextSlot, "the longest record end, \" 65535 65535 1\\r\\n\", is one slot");
    static_assert(std::numeric_limits<std::int32_t>::digits10 + 2 == kNumberText, "a sign and ten digits");
    static_assert(kNumberText + 1 < kTextSlot, "a coordinate and its blank fit a slot, with its length");
    static constexpr std::size_t kMaxTrackRecord = kRecordStart + 4 * kNumberText + 3 + kTextSlot;

    // A coordinate's text followed by a blank, and the length of the text without it.
    struct CoordinateText {
        char text[kTextSlot - 1] = {};
        std::uint8_t length = 0;
    };
    static_assert(sizeof(CoordinateText) == kTextSlot);

    char* putTrack(char* out, const Track& track) const
    {
        // Each copy takes a whole slot: the text, its blank and what follows, overwritten by the next copy.
        auto put = [&out](const CoordinateText& entry, std::size_t blank) {
            std::memcpy(out, entry.text, kTextSlot);
            out += entry.length + blank;
        };
        std::memcpy(out, "CT\r\n", 4);
        out += 4;
        put(columnTexts_[static_cast<std::size_t>(track.column1)], 1);
        put(rowTexts_[static_cast<std::size_t>(track.row1)], 1);
        put(columnTexts_[static_cast<std::size_t>(track.column2)], 1);
        put(rowTexts_[static_cast<std::size_t>(track.row2)], 0);
        std::memcpy(out, recordEnd_.text, kTextSlot);
        return out + recordEnd_.length;
    }

    // The end of every record of this board: " width layer 1" and the line end.
    struct RecordEnd {
        std::uint8_t length = 0;
        char text[kTextSlot] = {};
    };

    OutputSink& sink_;
    std::uint64_t tracks_ = 0;
    std::vector<CoordinateText> columnTexts_;  // X of column c
    std::vector<CoordinateText> rowTexts_;     // Y of row r
    RecordEnd recordEnd_;
    LineWidth width_ = 1;
};

}  // namespace tessoval
