// The three ways into an artwork of several layers: their options read, and their pictures read into one plane
// a layer (by the pictures floor's artwork reader).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/ArtworkOptions.h"
#include "cli/ArtworkTypes.h"
#include "cli/Options.h"
#include "pictures/Picture.h"
#include "shapes/LayeredInk.h"

namespace tessoval::cli {

// The artwork's planes, read as the options say; notes gets what the reading tells the user (SVG layers left
// out). The layer of --halftone LAYER is a blank plane, its picture's grey kept in `halftone`. Throws
// ArtworkFailure.
LayeredInk ReadArtwork(const Options& options, std::int64_t drawingPitch, std::vector<std::string>& notes,
                       std::optional<Picture>* halftone = nullptr);

}  // namespace tessoval::cli
