// One artwork on several layers, read into one plane a layer: a picture a layer, one picture sorted by a colour
// key, or one SVG's Inkscape layers. Both programs read artworks through it; the SVG's drawing is handed in, so
// that this floor links no Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pictures/Picture.h"
#include "settings/Values.h"
#include "shapes/LayeredInk.h"

namespace tessoval {

// One item of a colour key: the colour (0xRRGGBB) and the layers its pixels go to (none: empty).
struct ColourItem {
    std::uint32_t rgb = 0;
    std::vector<LayerCode> layers;
    bool operator==(const ColourItem&) const = default;
};

struct LayeredArt {
    std::vector<std::pair<LayerCode, std::string>> pictures;  // a picture a layer, in the order given
    std::vector<ColourItem> key;                               // one picture sorted by colour
    bool svgLayers = false;                                    // one SVG's Inkscape layers
    bool any() const { return !pictures.empty() || !key.empty() || svgLayers; }
};

// The layer names an artwork takes, for messages: KiCad's file names.
inline constexpr std::string_view kArtLayerNames =
    "F.Cu, B.Cu, In1.Cu .. In6.Cu, F.SilkS, B.SilkS, F.Mask, B.Mask, Edge.Cuts, Dwgs.User, Drills";

// A colour key or an item that does not parse; the text says why.
struct ArtworkKeyError {
    std::string text;
};

// "F.Cu=logo.png": a layer and its picture; throws ArtworkKeyError with the text of an unknown layer's
// message, or of an item without its parts.
std::pair<LayerCode, std::string> ParseArtItem(std::string_view text);
// A colour key: COLOUR=LAYER[+LAYER...] items joined by commas, COLOUR #rrggbb, LAYER a KiCad name or none.
// Throws ArtworkKeyError for an item that does not parse, showing it.
std::vector<ColourItem> ParseColourKey(std::string_view text);
// The key written back as ParseColourKey reads it: "#000000=F.Cu+F.Mask,#ffffff=none".
std::string ColourKeyText(const std::vector<ColourItem>& key);

// The layers an artwork's key and pictures name, each once, in the order named; nothing for SVG layers, whose
// layers are the drawing's.
std::vector<LayerCode> LayersNamed(const LayeredArt& art);

// The square of the RGB distance between two colours (0xRRGGBB).
std::int64_t ColourDistance2(std::uint32_t a, std::uint32_t b);

// The colour key's item nearest to a colour (0xRRGGBB): the least RGB distance, ties to the first.
std::size_t NearestItem(const std::vector<ColourItem>& key, std::uint32_t rgb);

// Colours this near each other (RGB distance) are one colour of a picture's table, which holds this many at most.
inline constexpr int kColourMerge = 48;
inline constexpr std::size_t kMostColours = 8;

// A picture's most common opaque colours (0xRRGGBB), most common first: a colour within `merge` (RGB distance)
// of one more common counts as that one, and at most `most` are kept.
std::vector<std::uint32_t> CommonColours(const Picture& picture, int merge = kColourMerge,
                                         std::size_t most = kMostColours);

// A failure while the artwork is read: where (a picture's name; empty for the artwork as a whole) and what.
struct ArtworkFailure {
    std::string where;
    std::string text;
};

// What draws an SVG's layers (the drawing module's svgLayerLabels and drawSvgLayer).
struct SvgLayerDrawing {
    std::function<std::vector<std::string>(const std::string& document)> labels;
    std::function<Picture(const std::string& document, const std::string& folder, int index, const PictureLoad& how,
                          InkRule rule)>
        draw;
};

// How the artwork's pictures are read.
struct ArtworkReading {
    ArtworkOptions artwork;             // the threshold and negative, for pictures a layer and SVG layers
    std::int64_t pitchNm = 0;           // what drawn pictures are drawn at
    std::optional<std::int64_t> svgWidthNm;  // an SVG's width, where given
    std::optional<LayerCode> halftoneLayer;  // a picture a layer: the one printed as a half-tone
};

// The pictures of `art.pictures` as one plane a layer: all one size (else a failure naming both sizes). The
// half-tone layer's plane is left blank, its picture's grey alone kept in `halftone`.
LayeredInk ReadArtPictures(const LayeredArt& art, const ArtworkReading& reading,
                           std::optional<Picture>* halftone = nullptr);
// A picture sorted by the key: every opaque pixel to its nearest item's layers, transparent pixels to none. A
// plane is made for every layer the key names. Throws ArtworkFailure (without a name) for a reduced picture.
LayeredInk InkByColours(const Picture& picture, const std::vector<ColourItem>& key);
// The SVG at `path` by its top-level Inkscape layers named after board layers; notes gets the layers left out.
LayeredInk ReadSvgLayers(const std::string& path, const ArtworkReading& reading, const SvgLayerDrawing& drawing,
                         std::vector<std::string>& notes);
// The picture at `path`, read whole for its colours, sorted by the key.
LayeredInk ReadByColours(const std::string& path, const std::vector<ColourItem>& key, const ArtworkReading& reading);

// One picture's ink, by the rule, as an artwork of that one layer.
LayeredInk InkOfPicture(const Picture& picture, InkRule rule, LayerCode layer);

}  // namespace tessoval
