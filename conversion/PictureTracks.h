// Extraction over a loaded picture: 64 pixels at a time for bitmaps, pixel by pixel for anything else (whose
// first read then fails as the picture kind says).
#pragma once

#include <functional>

#include "conversion/Extraction.h"
#include "platform/gui/Picture.h"

namespace tessoval {

// `onPercentChange(percent)` hears each new percentage once, before the tracks found at it.
template <class OnTrack, class OnPercentChange>
void ExtractPictureTracks(const Picture& picture, const ConversionSettings& settings, OnTrack&& onTrack,
                          OnPercentChange&& onPercentChange)
{
    OnProgressChange<std::reference_wrapper<std::remove_reference_t<OnPercentChange>>> changes(
        std::ref(onPercentChange));
    if (picture.kind() == Picture::Kind::Bitmap)
        ExtractTracksFromInkWords(picture, settings, onTrack, changes);
    else
        ExtractTracks(static_cast<const PixelSource&>(picture), settings, onTrack, changes);
}

}  // namespace tessoval
