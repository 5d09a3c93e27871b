// The board makers' published rules, one row a maker: what the converter checks art against with --fab.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "settings/Values.h"

namespace tessoval {

// One maker's rules in nm. A value the maker publishes nowhere we could cite is left out (nothing), and nothing
// is checked for it.
struct FabPreset {
    std::string_view name;   // as --fab takes it: "jlcpcb"
    std::string_view title;  // as messages call the maker: "JLCPCB"
    std::optional<std::int64_t> copperWidth;
    std::optional<std::int64_t> copperGap;
    std::optional<std::int64_t> silkWidth;
    std::optional<std::int64_t> silkGap;
    std::optional<std::int64_t> silkHeight;     // of characters
    std::optional<std::int64_t> silkToOpening;  // silkscreen kept this far from a mask opening
    std::optional<std::int64_t> maskBridge;     // mask left between two openings
    std::optional<std::int64_t> maskLine;       // the narrowest line of mask art (an opening's width)
    std::optional<std::int64_t> maskExpansion;  // how far the maker wants an opening beyond its copper
    std::optional<std::int64_t> nonPlatedHole;  // the smallest non-plated hole
    std::optional<std::int64_t> millRadius;     // the mill's radius in inside corners of the outline
    // Whether the outline's inside corners are checked: a mill rounds them at every maker.
    bool millCorners = true;
};

// Every preset, generic first.
std::span<const FabPreset> FabPresets();

// The preset --fab names, in any letter case; nothing for another name.
const FabPreset* FabPresetNamed(std::string_view name);

// "generic, jlcpcb, pcbway or oshpark".
std::string FabPresetNameList();

// The mask margin a preset gives when --mask-margin is not given: its expansion, else 0.
std::int64_t DefaultMaskMargin(const FabPreset& preset);

// Which rule a layer gets.
enum class RuleKind { Stroke, Gap };
enum class LayerRules { None, Copper, Silkscreen, Mask, Outline };
LayerRules RulesOfLayer(LayerCode layer);

}  // namespace tessoval
