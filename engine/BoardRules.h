// A board maker's rules checked on a picture's ink as a request converts it: each rule the layer gets, the places
// that break it, and the size at which every stroke and gap meets it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "formats/FabRules.h"
#include "shapes/Crop.h"
#include "shapes/Ink.h"
#include "shapes/LayeredInk.h"
#include "shapes/Rules.h"

namespace tessoval {

// What the checks need beside the request.
struct RuleCheck {
    const FabPreset* preset = nullptr;
    std::optional<std::int64_t> letteringHeight;  // --height of lettering, checked on silkscreen
    bool drawnAtPitch = false;  // lettering and SVG pictures: the fix is a --pitch, not a --size
    // The crop box of an artwork of several layers (the union of its planes' ink, after the mirror), for each
    // plane's crop; nothing for the picture's own ink box.
    std::optional<InkBox> cropBox;
};

// The places shown in the preview at most.
inline constexpr std::size_t kShownPlaces = 1000;
// The places written out in a message at most.
inline constexpr std::size_t kListedPlaces = 10;

struct RuleReport {
    // Each message, a line or a first line and then lines of two spaces' indent: "3 places are thinner than the
    // 0.15 mm that JLCPCB makes on silkscreen (F.SilkS):\n  1.2, 0.5 – 3, 0.55 mm (24, 10 – 59, 10 px)".
    std::vector<std::string> messages;
    std::uint64_t places = 0;     // places that break a rule, every check together
    std::vector<PlaceBox> boxes;  // the first of them in the picture as given, before crop and mirror
    std::vector<PlaceBox> convertedBoxes;  // the same in the pixels converted, after crop and mirror
    bool broken = false;          // a rule is broken (a place, the lettering's height)
    // The fix the user can take, as its message says it: "Strokes reach 0.15 mm at --size 41.3mm or more".
    std::optional<std::string> fix;
    std::optional<std::int64_t> pitchNeeded;  // the least pitch at which every stroke and gap meets its rule
    std::optional<std::string> note;          // what is not checked, or a mill's summary
};

// Checks `picture` as `request` converts it (artwork options, crop, pitch) against the preset's rules for the
// request's layer, on up to `jobs` threads. Throws BoardError for a request no picture can give.
RuleReport CheckBoardRules(const InkPicture& picture, const BoardRequest& request, const RuleCheck& check);

// Checks every layer of an artwork as the board maker makes it (its copper added to the masks, grown by the mask
// margin, and the silkscreen cut, on a copy of `ink`), each against the rules its layer gets, cropped and sized as
// the board is written: the messages layer after layer, bottom up, and the size at which every layer meets its
// rules; then its holes and its board outline as they are drilled and milled (CheckHolesAndOutline). Throws
// BoardError for a request no artwork can give and for a drilled mark that is not round.
RuleReport CheckArtworkRules(const LayeredInk& ink, const BoardRequest& request, const RuleCheck& check);

// "x1, y1 – x2, y2 mm (c1, r1 – c2, r2 px)": a place's box from the picture's top-left corner, x right and y down,
// its outer edges in mm at `pitch` nm and its first and last pixels.
std::string PlaceText(const PlaceBox& box, std::int64_t pitch);

// Said when a mask margin is below half a pixel at `pitch` nm, so that the opening grows by nothing.
std::optional<std::string> LostMarginWarning(std::int64_t margin, std::int64_t pitch);

}  // namespace tessoval
