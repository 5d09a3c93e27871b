// One artwork on several layers, as the command line gives it: a picture a layer (--art), one picture sorted by
// a colour key (--colours), or one SVG's Inkscape layers (--svg-layers).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "settings/Values.h"

namespace tessoval::cli {

// One item of a colour key: the colour (0xRRGGBB) and the layers its pixels go to (none: empty).
struct ColourItem {
    std::uint32_t rgb = 0;
    std::vector<LayerCode> layers;
    bool operator==(const ColourItem&) const = default;
};

struct LayeredArt {
    std::vector<std::pair<LayerCode, std::string>> pictures;  // --art, in the order given
    std::vector<ColourItem> key;                               // --colours
    bool svgLayers = false;                                    // --svg-layers
    bool any() const { return !pictures.empty() || !key.empty() || svgLayers; }
};

}  // namespace tessoval::cli
