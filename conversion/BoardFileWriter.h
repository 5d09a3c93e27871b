// Writes a conversion as an ASCII board file ("PCB FILE 4"): one component "BMP1" whose body is one track
// record per track. Every line ends in CR LF; numbers are plain decimal; fields are one blank apart.
#pragma once

#include <cstdint>
#include <memory>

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
    static constexpr std::size_t kMaxTrackRecord = 4 + 6 * 12 + 2 * 6 + 2 + 2;
    void commitTrack(char* out, const Track& track);

    // Recently written numbers and their text: a picture's tracks use few distinct coordinates (one X per
    // column, one Y per row), so most numbers are copied rather than formatted.
    struct NumberText {
        std::int32_t value = 0;
        std::uint8_t length = 0;  // 0: empty
        char text[11] = {};
    };
    static constexpr int kNumberTextBits = 13;
    char* putNumberText(char* out, std::int32_t value);

    // The end of every record of this file: " width layer 1" and the line end.
    struct RecordEnd {
        LineWidth width = 0;
        LayerCode layer = 0;
        std::uint8_t length = 0;
        char text[24] = {};
    };

    OutputSink& sink_;
    std::uint64_t tracks_ = 0;
    std::unique_ptr<NumberText[]> numberTexts_;
    RecordEnd recordEnd_;
};

}  // namespace tessoval
