// What the formats call the board layers: KiCad's names (which --layer also takes), their R12 spellings for DXF,
// and the Gerber file functions. Codes 1..12 are the old board's layers; 13 and 14 are the solder masks, which
// only the drawing formats hold.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/Values.h"

namespace tessoval {

// The old board's layers are codes 1..kOldBoardLayers.
inline constexpr LayerCode kOldBoardLayers = 12;
inline constexpr LayerCode kTopMask = 13;
inline constexpr LayerCode kBottomMask = 14;
// An artwork's layer of non-plated round holes, which no format holds as a layer of shapes.
inline constexpr LayerCode kDrills = 15;

// KiCad's name of a layer ("F.SilkS" for 7, "F.Mask" for 13), or empty for a code outside 1..14.
std::string_view KiCadLayerName(LayerCode code);

// The code of a KiCad layer name, in any letter case: the file names ("F.Cu", "B.SilkS", "Edge.Cuts", "In3.Cu",
// "F.Mask"), and KiCad 6's shown names ("F.Silkscreen", "B.Silkscreen", "User.Drawings"). Nothing for any other.
std::optional<LayerCode> LayerOfKiCadName(std::string_view name);

// A layer of an artwork by name: a KiCad name (LayerOfKiCadName) or "Drills", in any letter case.
std::optional<LayerCode> LayerOfArtName(std::string_view name);

// What an artwork calls a layer: KiCad's name, or "Drills"; empty for any other code.
std::string_view ArtLayerName(LayerCode code);

// Every name LayerOfKiCadName takes, in layer order, the file names first: for messages and completion.
std::string_view KiCadLayerNames();

// What the converter's messages call a layer: the status bar's name for 1..12, "Top Solder" and "Bottom Solder"
// for the masks; empty for any other code.
std::string_view LayerTitle(LayerCode code);

// The layer's name in an R12 drawing: KiCad's name in capitals with '.' as '_' ("F_SILKS"); empty where KiCad
// has none; "DRILLS" for the drills.
std::string DxfLayerName(LayerCode code);

// The mask layer whose opening goes with a copper layer: 13 for top copper (1), 14 for bottom copper (6), else
// nothing.
std::optional<LayerCode> MaskOf(LayerCode copper);

// A Gerber layer's X2 file function ("Copper,L1,Top", "Legend,Bot", "Soldermask,Top", "Profile,NP",
// "OtherDrawing,Comment"); empty for inner and bottom copper, whose number depends on the board's layer count.
std::string_view GerberFileFunction(LayerCode code);

// A Gerber layer's X2 file polarity: "Positive" for copper and legend, "Negative" for the masks (what is drawn
// is an opening), empty for the profile and drawings.
std::string_view GerberFilePolarity(LayerCode code);

}  // namespace tessoval
