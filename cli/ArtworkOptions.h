// The options of an artwork of several layers: layer names, --art's items, colour keys.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/ArtworkTypes.h"
#include "cli/Options.h"
#include "formats/LayerNames.h"

namespace tessoval::cli {

// The layer names an artwork takes, for messages: KiCad's file names.
inline constexpr std::string_view kArtLayerNames =
    "F.Cu, B.Cu, In1.Cu .. In6.Cu, F.SilkS, B.SilkS, F.Mask, B.Mask, Edge.Cuts, Dwgs.User";

// A layer of an artwork by its KiCad name, in any letter case; an unknown name is a UsageError that lists the
// names.
inline LayerCode ParseArtLayer(std::string_view name)
{
    if (const std::optional<LayerCode> code = LayerOfKiCadName(name))
        return *code;
    throw UsageError{"unknown layer '" + std::string(name) + "' (the layers of an artwork: " +
                     std::string(kArtLayerNames) + ")"};
}

// "F.Cu=logo.png" of --art.
inline std::pair<LayerCode, std::string> ParseArtItem(std::string_view text)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == text.size())
        throw UsageError{"--art takes LAYER=PICTURE, not '" + std::string(text) + "'"};
    return {ParseArtLayer(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

// A colour key: COLOUR=LAYER[+LAYER...] items joined by commas, COLOUR #rrggbb, LAYER a KiCad name or none. An
// item that does not parse is a UsageError that shows it.
inline std::vector<ColourItem> ParseColourKey(std::string_view text)
{
    std::vector<ColourItem> key;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        const auto refuse = [&item](std::string_view why) {
            return UsageError{"colour key item '" + std::string(item) + "' " + std::string(why) +
                              " (COLOUR=LAYER[+LAYER...], COLOUR #rrggbb, LAYER a KiCad layer name or none)"};
        };
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            throw refuse("has no '='");
        const std::string_view colour = item.substr(0, equals);
        const bool hex = colour.size() == 7 && colour[0] == '#' &&
                         std::all_of(colour.begin() + 1, colour.end(),
                                     [](unsigned char c) { return std::isxdigit(c) != 0; });
        if (!hex)
            throw refuse("has no colour #rrggbb");
        ColourItem parsed;
        parsed.rgb = static_cast<std::uint32_t>(std::stoul(std::string(colour.substr(1)), nullptr, 16));
        const std::string_view layers = item.substr(equals + 1);
        std::size_t at = 0;
        bool none = false;
        while (at <= layers.size()) {
            const std::size_t plus = std::min(layers.find('+', at), layers.size());
            const std::string_view name = layers.substr(at, plus - at);
            if (name == "none") {
                none = true;
            } else if (const std::optional<LayerCode> code = LayerOfKiCadName(name)) {
                if (std::find(parsed.layers.begin(), parsed.layers.end(), *code) == parsed.layers.end())
                    parsed.layers.push_back(*code);
            } else {
                throw refuse(name.empty() ? "names no layer" : "names an unknown layer");
            }
            at = plus + 1;
        }
        if (none && !parsed.layers.empty())
            throw refuse("names none and a layer");
        key.push_back(std::move(parsed));
        start = comma + 1;
    }
    return key;
}

// The layers an artwork's options name before any picture is read (--art, --colours), each once, in the order
// named; nothing for --svg-layers, whose layers are the drawing's.
inline std::vector<LayerCode> LayersNamed(const LayeredArt& art)
{
    std::vector<LayerCode> layers;
    const auto add = [&layers](LayerCode code) {
        if (std::find(layers.begin(), layers.end(), code) == layers.end())
            layers.push_back(code);
    };
    for (const auto& item : art.pictures)
        add(item.first);
    for (const ColourItem& item : art.key)
        for (const LayerCode layer : item.layers)
            add(layer);
    return layers;
}

// The colour key's item nearest to a colour (0xRRGGBB): the least RGB distance, ties to the first.
inline std::size_t NearestItem(const std::vector<ColourItem>& key, std::uint32_t rgb)
{
    std::size_t best = 0;
    std::int64_t least = -1;
    for (std::size_t i = 0; i < key.size(); ++i) {
        std::int64_t distance = 0;
        for (const int shift : {16, 8, 0}) {
            const std::int64_t d = static_cast<std::int64_t>((rgb >> shift) & 0xFFu) -
                                   static_cast<std::int64_t>((key[i].rgb >> shift) & 0xFFu);
            distance += d * d;
        }
        if (least < 0 || distance < least) {
            least = distance;
            best = i;
        }
    }
    return best;
}

}  // namespace tessoval::cli
