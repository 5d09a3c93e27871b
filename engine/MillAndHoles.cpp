// The mill on the board outline and the drill on the holes.
#include "engine/MillAndHoles.h"

#include <algorithm>
#include <cmath>

#include "engine/CurveBoard.h"
#include "engine/LayeredBoard.h"
#include "shapes/Size.h"

namespace tessoval {
namespace {

// The pixels whose centres lie within a hole: its box in the picture's pixels.
PlaceBox BoxOf(const Drill& drill, std::int64_t pitch)
{
    const double p = static_cast<double>(pitch);
    const double r = static_cast<double>(drill.diameter) / 2;
    const auto first = [&](std::int64_t centre) {
        return std::max(0, static_cast<std::int32_t>(std::ceil((static_cast<double>(centre) - r) / p - 0.5)));
    };
    const auto last = [&](std::int64_t centre, std::int32_t from) {
        return std::max(from, static_cast<std::int32_t>(std::floor((static_cast<double>(centre) + r) / p - 0.5)));
    };
    PlaceBox box{first(drill.x), first(drill.y), 0, 0};
    box.right = last(drill.x, box.left);
    box.bottom = last(drill.y, box.top);
    return box;
}

}  // namespace

std::optional<std::string> SharpCornersNote(const FabPreset& preset, const BitPlane& board)
{
    if (!preset.millCorners)
        return std::nullopt;
    const std::uint64_t corners = InsideCorners(board);
    if (corners == 0)
        return std::nullopt;
    return std::to_string(corners) +
           (corners == 1 ? " inside corner is sharp: a mill rounds it" : " inside corners are sharp: a mill rounds them") +
           "; write the outline with --outline curves";
}

void CheckHoleSizes(const FabPreset& preset, std::span<const Drill> drills, std::int64_t pitch,
                    const std::string& layerName, RuleReport& report)
{
    if (!preset.nonPlatedHole)
        return;
    const std::int64_t least = *preset.nonPlatedHole;
    std::uint64_t small = 0;
    std::string list;
    for (const Drill& drill : drills) {
        if (drill.diameter >= least)
            continue;
        ++small;
        if (small <= kListedPlaces)
            list += "\n  " + MillimetreText(drill.diameter) + " mm at " + PlaceText(BoxOf(drill, pitch), pitch);
    }
    if (small == 0)
        return;
    report.broken = true;
    report.places += small;
    std::string message = std::to_string(small) + (small == 1 ? " hole is" : " holes are") + " smaller than the " +
                          MillimetreText(least) + " mm that " + std::string(preset.title) +
                          " drills unplated (" + layerName + "):" + list;
    if (small > kListedPlaces)
        message += "\n  and " + std::to_string(small - kListedPlaces) + " more";
    report.messages.push_back(std::move(message));
}

RuleReport CheckHolesAndOutline(const LayeredInk& ink, const BoardRequest& request, const FabPreset& preset)
{
    RuleReport report;
    if (const LayeredInk::Plane* drills = ink.find(kDrills); drills != nullptr && preset.nonPlatedHole) {
        const std::int64_t pitch = ArtworkPitch(ink, request);
        std::vector<Drill> found;
        try {
            found = FindDrills(drills->words, ink.wordsPerRow(), ink.width(), ink.height(), pitch);
        } catch (const DrillError& error) {
            throw BoardError(error.what());
        }
        CheckHoleSizes(preset, found, pitch, "Drills", report);
    }
    if (const LayeredInk::Plane* board = ink.find(11); board != nullptr) {
        BoardRequest outline = request;
        outline.settings.layer = 11;
        if (!FitsCurves(outline))
            report.note = SharpCornersNote(preset, PlaneOf(PlaneWords(ink, *board)));
    }
    return report;
}

}  // namespace tessoval
