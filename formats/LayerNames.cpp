// The layers' names in the formats.
#include "formats/LayerNames.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "settings/LayerTable.h"

namespace tessoval {
namespace {

constexpr std::array<std::string_view, 14> kKiCadNames = {
    "F.Cu",    "In1.Cu",  "In2.Cu", "In3.Cu", "In4.Cu",    "B.Cu",      "F.SilkS",
    "B.SilkS", "In5.Cu",  "In6.Cu", "Edge.Cuts", "Dwgs.User", "F.Mask", "B.Mask",
};

// KiCad 6's names as its layer list shows them.
constexpr std::array<std::pair<std::string_view, LayerCode>, 3> kShownNames = {
    std::pair{std::string_view("F.Silkscreen"), LayerCode{7}},
    std::pair{std::string_view("B.Silkscreen"), LayerCode{8}},
    std::pair{std::string_view("User.Drawings"), LayerCode{12}},
};

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::string_view KiCadLayerName(LayerCode code)
{
    if (code < 1 || code > kKiCadNames.size())
        return {};
    return kKiCadNames[code - 1];
}

std::optional<LayerCode> LayerOfKiCadName(std::string_view name)
{
    for (std::size_t i = 0; i < kKiCadNames.size(); ++i)
        if (SameIgnoringCase(name, kKiCadNames[i]))
            return static_cast<LayerCode>(i + 1);
    for (const auto& [shown, code] : kShownNames)
        if (SameIgnoringCase(name, shown))
            return code;
    return std::nullopt;
}

std::optional<LayerCode> LayerOfArtName(std::string_view name)
{
    if (SameIgnoringCase(name, "Drills"))
        return kDrills;
    return LayerOfKiCadName(name);
}

std::string_view ArtLayerName(LayerCode code)
{
    return code == kDrills ? std::string_view("Drills") : KiCadLayerName(code);
}

std::string_view KiCadLayerNames()
{
    return "F.Cu B.Cu F.SilkS B.SilkS F.Mask B.Mask Edge.Cuts Dwgs.User In1.Cu In2.Cu In3.Cu In4.Cu In5.Cu In6.Cu "
           "F.Silkscreen B.Silkscreen User.Drawings";
}

std::string_view LayerTitle(LayerCode code)
{
    if (code == kTopMask)
        return "Top Solder";
    if (code == kBottomMask)
        return "Bottom Solder";
    const LayerRow* row = LayerTable::find(code);
    return row != nullptr ? row->statusName : std::string_view{};
}

std::string DxfLayerName(LayerCode code)
{
    std::string name(ArtLayerName(code));
    for (char& c : name)
        c = c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::optional<LayerCode> MaskOf(LayerCode copper)
{
    if (copper == 1)
        return kTopMask;
    if (copper == 6)
        return kBottomMask;
    return std::nullopt;
}

std::string_view GerberFileFunction(LayerCode code)
{
    switch (code) {
    case 1: return "Copper,L1,Top";
    case 7: return "Legend,Top";
    case 8: return "Legend,Bot";
    case 11: return "Profile,NP";
    case 12: return "OtherDrawing,Comment";
    case kTopMask: return "Soldermask,Top";
    case kBottomMask: return "Soldermask,Bot";
    default: return {};
    }
}

std::string_view GerberFilePolarity(LayerCode code)
{
    if (code == kTopMask || code == kBottomMask)
        return "Negative";
    if (code == kBoardOutline || code == 12 || KiCadLayerName(code).empty())
        return {};
    return "Positive";
}

}  // namespace tessoval
