// Writes a conversion as an ASCII board file ("PCB FILE 4"): one component "BMP1" whose body is one track
// record per track. Every line ends in CR LF; numbers are plain decimal; fields are one blank apart.
#pragma once

#include <cstdint>

#include "conversion/Extraction.h"
#include "platform/io/OutputSink.h"
#include "settings/Values.h"

namespace tessoval {

class BoardFileWriter {
public:
    // The sink stays owned by the caller, who opens it before begin() and closes it after end().
    explicit BoardFileWriter(OutputSink& sink) : sink_(sink) {}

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

    OutputSink& sink_;
    std::uint64_t tracks_ = 0;
};

}  // namespace tessoval
