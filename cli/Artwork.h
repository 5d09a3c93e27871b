// The three ways into an artwork of several layers: their options read, and their pictures read into one plane
// a layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/ArtworkTypes.h"
#include "cli/ArtworkOptions.h"
#include "cli/Options.h"
#include "pictures/Picture.h"
#include "shapes/LayeredInk.h"

namespace tessoval::cli {

// A failure while the artwork is read: where (a picture's name) and what.
struct ArtworkFailure {
    std::string where;
    std::string text;
};

// The artwork's planes, read as the options say; notes gets what the reading tells the user (SVG layers left
// out). The layer of --halftone LAYER is a blank plane, its picture's grey kept in `halftone`. Throws
// ArtworkFailure.
LayeredInk ReadArtwork(const Options& options, std::int64_t drawingPitch, std::vector<std::string>& notes,
                       std::optional<Picture>* halftone = nullptr);

// One picture's ink, by the rule, as an artwork of that one layer.
LayeredInk InkOfPicture(const Picture& picture, InkRule rule, LayerCode layer);

}  // namespace tessoval::cli
