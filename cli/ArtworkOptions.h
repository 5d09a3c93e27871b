// The options of an artwork of several layers: layer names, --art's items, colour keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/ArtworkTypes.h"
#include "cli/Options.h"
#include "formats/LayerNames.h"

namespace tessoval::cli {

// A layer of an artwork by its KiCad name, in any letter case; an unknown name is a UsageError that lists the
// names.
inline LayerCode ParseArtLayer(std::string_view name)
{
    if (const std::optional<LayerCode> code = LayerOfArtName(name))
        return *code;
    throw UsageError{"unknown layer '" + std::string(name) + "' (the layers of an artwork: " +
                     std::string(kArtLayerNames) + ")"};
}

// "F.Cu=logo.png" of --art.
inline std::pair<LayerCode, std::string> ParseArtItem(std::string_view text)
{
    try {
        return tessoval::ParseArtItem(text);
    } catch (const ArtworkKeyError& error) {
        throw UsageError{error.text};
    }
}

// A colour key: COLOUR=LAYER[+LAYER...] items joined by commas, COLOUR #rrggbb, LAYER a KiCad name or none. An
// item that does not parse is a UsageError that shows it.
inline std::vector<ColourItem> ParseColourKey(std::string_view text)
{
    try {
        return tessoval::ParseColourKey(text);
    } catch (const ArtworkKeyError& error) {
        throw UsageError{error.text};
    }
}

}  // namespace tessoval::cli
