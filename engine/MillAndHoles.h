// The board maker's rules on what is cut and drilled: the board outline's inside corners against the mill, and
// the holes of a Drills layer against the smallest non-plated hole the maker drills.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/BoardRules.h"
#include "formats/FabRules.h"
#include "shapes/Curves.h"
#include "shapes/Drills.h"
#include "shapes/LayeredInk.h"
#include "shapes/Rules.h"

namespace tessoval {

// The summary of an exact board outline's sharp inside corners, which a mill rounds: "312 inside corners are sharp:
// a mill rounds them; write the outline with --outline curves"; nothing where the preset does not check the mill
// or the board has none.
std::optional<std::string> SharpCornersNote(const FabPreset& preset, const BitPlane& board);

// The stretches of fitted board outlines that bend inward (seen from the board) more tightly than a mill of
// `millRadius` nm can follow: curves whose radius of curvature falls below it, and corners where pieces meet at an
// inside angle (radius 0). Each stretch of such pieces one after another along a loop is one place, its box the
// pixels at `pitch` that its points lie in (in the pixels converted). Regions written exact are left out.
std::vector<PlaceBox> TightInsideBends(const std::vector<CurveRegion>& regions, std::int64_t millRadius,
                                       std::int64_t pitch);

// The board `board` (the ink of Edge.Cuts as converted) fitted as `request` fits it, at `pitch`, and its tight
// inside bends for the preset's mill; nothing where the preset gives no mill radius.
std::vector<PlaceBox> TightBendsOfBoard(const BitPlane& board, const BoardRequest& request, const FabPreset& preset,
                                        std::int64_t pitch);

// The message of those places, the first kListedPlaces by their box in the picture as given ("2 inside bends are
// tighter than the 1 mm radius of JLCPCB's mill (Edge.Cuts):\n  box"), else nothing.
std::optional<std::string> TightBendsMessage(const FabPreset& preset, const std::vector<PlaceBox>& placesAsGiven,
                                             std::int64_t pitch, const std::string& layerName);

// The holes smaller than the maker's smallest non-plated hole: one message, the first kListedPlaces of them by
// their box in the picture as given (centres at `pitch` from its top-left corner, before crop and mirror), then a
// count. `layerName` is the drill layer's as messages call it. Adds to `report`; the report is broken when a hole
// is too small.
void CheckHoleSizes(const FabPreset& preset, std::span<const Drill> drills, std::int64_t pitch,
                    const std::string& layerName, RuleReport& report);

// The checks of an artwork's Drills and Edge.Cuts layers as `request` writes them: the holes' sizes, and the board
// outline's inside corners where it is written exact. Throws BoardError for a mark that is not round.
RuleReport CheckHolesAndOutline(const LayeredInk& ink, const BoardRequest& request, const FabPreset& preset);

}  // namespace tessoval
