// Writes a conversion as a KiCad footprint (.kicad_mod, file format 20211014, read by KiCad 6 and later): one
// fp_line per track, in mm, the picture's centre at the footprint's origin, Y growing downwards as in the
// picture. Lines end in LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/Extraction.h"
#include "formats/LayerNames.h"
#include "platform/io/OutputSink.h"
#include "settings/Values.h"

namespace tessoval {

// The footprint name KiCad expects for a file, as KiCad lists it: its base name without the last extension, every
// character kept but control characters and '"', '\\', '/', ':', which become '_' ("标志 1.kicad_mod" is "标志 1"); a
// byte that is not part of a UTF-8 character becomes '_' too.
std::string KiCadFootprintName(std::string_view fileName);

class KiCadFootprintWriter {
public:
    // The sink stays owned by the caller, who opens it before begin() and closes it after end().
    explicit KiCadFootprintWriter(OutputSink& sink) : sink_(sink) {}

    // The footprint's head for a picture `width` x `height` pixels, named `name` (already a footprint name).
    // The layer and width have been checked: a KiCad layer, 1..99 mil.
    void begin(std::int32_t width, std::int32_t height, const ConversionSettings& settings, std::string_view name);
    // One fp_line; the track is in board mil as the extraction gives it.
    void track(const Track& track);
    // The closing parenthesis.
    void end();

    // Tracks written since begin().
    std::uint64_t tracks() const { return tracks_; }

private:
    OutputSink& sink_;
    std::uint64_t tracks_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t t_ = 1;
    std::string lineEnd_;  // ") (layer \"F.SilkS\") (width 0.254))\n"
};

}  // namespace tessoval
