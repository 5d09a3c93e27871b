// The board makers' rules, each value with where the maker publishes it and when it was read there.
#include "formats/FabRules.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "formats/LayerNames.h"

namespace tessoval {
namespace {

constexpr std::int64_t Mm(double mm) { return static_cast<std::int64_t>(mm * 1'000'000 + 0.5); }
constexpr std::int64_t Mil(std::int64_t mil) { return mil * 25'400; }

const std::array<FabPreset, 4> kPresets{{
    // generic: what board makers commonly make, the converter's warning of old: 4 mil on copper, 6 mil on the
    // overlays, gaps as wide as the strokes. No maker's own numbers, so nothing else is checked.
    {"generic", "board makers commonly", Mil(4), Mil(4), Mil(6), Mil(6), {}, {}, {}, {}, {}, {}, {}, false},
    {"jlcpcb", "JLCPCB",
     // Copper width and spacing, 1 oz outer copper: https://jlcpcb.com/capabilities/pcb-capabilities
     // ("Min. trace width / spacing"), read 2027-01-02.
     Mm(0.10), Mm(0.10),
     // Character stroke width >= 0.15 mm, gap between character lines > 0.15 mm, character height >= 1 mm,
     // characters >= 0.15 mm from pads: https://jlcpcb.com/blog/character-design-specifications, read 2027-01-02.
     Mm(0.15), Mm(0.15), Mm(1.0), Mm(0.15),
     // Solder mask bridge 0.10 mm and solder mask expansion 0.05 mm:
     // https://jlcpcb.com/capabilities/pcb-capabilities ("Solder Mask"), read 2027-01-02.
     Mm(0.10), {}, Mm(0.05),
     // Non-plated holes at least 0.50 mm: https://jlcpcb.com/capabilities/pcb-capabilities ("NPTH"),
     // read 2027-01-02.
     Mm(0.50),
     {}, true},
    {"pcbway", "PCBWay",
     // "Min manufacturable trace is 4mil(0.1mm)", spacing the same: https://www.pcbway.com/capabilities.html,
     // read 2027-01-02.
     Mm(0.10), Mm(0.10),
     // Legend: minimum character width 0.15 mm, gap 0.15 mm, minimum character height 0.8 mm:
     // https://www.pcbway.com/capabilities.html, read 2027-01-02.
     Mm(0.15), Mm(0.15), Mm(0.8), {},
     // Solder mask art under 0.075 mm is rejected: https://www.pcbway.com/capabilities.html, read 2027-01-02.
     {}, Mm(0.075), {}, {}, {}, true},
    {"oshpark", "OSH Park",
     // "6 mil minimum trace width, 6 mil minimum spacing": OSH Park's published specifications
     // (https://docs.oshpark.com/services/), as quoted at https://forum.kicad.info/t/oshpark-pcb-rules/121,
     // read 2027-01-02. Nothing else of theirs is taken.
     Mil(6), Mil(6), {}, {}, {}, {}, {}, {}, {}, {}, {}, true},
}};

}  // namespace

std::span<const FabPreset> FabPresets() { return kPresets; }

const FabPreset* FabPresetNamed(std::string_view name)
{
    for (const FabPreset& preset : kPresets) {
        if (preset.name.size() != name.size())
            continue;
        if (std::equal(name.begin(), name.end(), preset.name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            }))
            return &preset;
    }
    return nullptr;
}

std::string FabPresetNameList()
{
    std::string list;
    for (std::size_t i = 0; i < kPresets.size(); ++i) {
        if (i > 0)
            list += i + 1 == kPresets.size() ? " or " : ", ";
        list += kPresets[i].name;
    }
    return list;
}

std::int64_t DefaultMaskMargin(const FabPreset& preset) { return preset.maskExpansion.value_or(0); }

LayerRules RulesOfLayer(LayerCode layer)
{
    if ((layer >= 1 && layer <= 6) || layer == 9 || layer == 10)
        return LayerRules::Copper;
    if (layer == 7 || layer == 8)
        return LayerRules::Silkscreen;
    if (layer == kTopMask || layer == kBottomMask)
        return LayerRules::Mask;
    if (layer == kBoardOutline)
        return LayerRules::Outline;
    return LayerRules::None;
}

}  // namespace tessoval
