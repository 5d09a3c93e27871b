// Writes a conversion as an ASCII board file ("PCB FILE 4"): one component "BMP1" whose body is one track
// record per track. Every line ends in CR LF; numbers are plain decimal; fields are one blank apart.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>

#include "conversion/Extraction.h"
#include "platform/io/OutputSink.h"
#include "settings/Values.h"

namespace tessoval {

class BoardFileWriter {
public:
    // The sink stays owned by the caller, who opens it before begin() and closes it after end().
    explicit BoardFileWriter(OutputSink& sink)
        : sink_(sink), numberTexts_(new NumberText[std::size_t{1} << kNumberTextBits]) {}

    // The eight header lines for a picture `height` pixels high: designator and comment texts, reference point.
    void begin(std::int16_t height, const ConversionSettings& settings);
    // One two-line track record.
    void track(const Track& track)
    {
        char* out = sink_.reserve(kMaxTrackRecord);
        commitTrack(out, track);
    }
    // The closing line "ENDCOMP".
    void end();

    // Tracks written since begin().
    std::uint64_t tracks() const { return tracks_; }

private:
    // A record is "CT\r\n", the four coordinates one blank apart, and the record end " width layer 1\r\n".
    // Texts are copied in whole slots (a coordinate's kNumberText bytes, the record end's kRecordEndCopy bytes);
    // what a copy writes past its text is overwritten by the next piece or lies beyond the committed record.
    static constexpr std::size_t kRecordStart = 4;   // "CT\r\n"
    static constexpr std::size_t kNumberText = 11;   // "-2147483648"
    static constexpr std::size_t kSixteenBitText = std::numeric_limits<std::uint16_t>::digits10 + 1;  // "65535"
    static constexpr std::size_t kMaxRecordEnd = 1 + kSixteenBitText + 1 + kSixteenBitText + 4;      // "... 1\r\n"
    static constexpr std::size_t kRecordEndCopy = 16;
    static_assert(std::is_same_v<LineWidth, std::uint16_t> && std::is_same_v<LayerCode, std::uint16_t>,
                  "the record end is short enough for one 16-byte copy only because width and layer are 16-bit");
    static_assert(kMaxRecordEnd == kRecordEndCopy, "the longest record end, \" 65535 65535 1\\r\\n\", is the copy");
    static_assert(std::numeric_limits<std::int32_t>::digits10 + 2 == kNumberText, "a sign and ten digits");
    static constexpr std::size_t kMaxTrackRecord = kRecordStart + 4 * kNumberText + 3 + kRecordEndCopy;
    void commitTrack(char* out, const Track& track);

    // Recently written numbers and their text: a picture's tracks use few distinct coordinates (one X per
    // column, one Y per row), so most numbers are copied rather than formatted.
    struct NumberText {
        std::int32_t value = 0;
        std::uint8_t length = 0;  // 0: empty
        char text[kNumberText] = {};
    };
    static constexpr int kNumberTextBits = 13;
    char* putNumberText(char* out, std::int32_t value);

    // The end of every record of this file: " width layer 1" and the line end.
    struct RecordEnd {
        LineWidth width = 0;
        LayerCode layer = 0;
        std::uint8_t length = 0;
        char text[kRecordEndCopy] = {};
    };

    OutputSink& sink_;
    std::uint64_t tracks_ = 0;
    std::unique_ptr<NumberText[]> numberTexts_;
    RecordEnd recordEnd_;
};

}  // namespace tessoval
