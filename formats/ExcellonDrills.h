// A Gerber set's drill file: the board's non-plated holes as an Excellon file, laid out as KiCad writes a separate
// non-plated drill file ("logo-NPTH.drl"): metric, decimal coordinates, one tool a diameter, the X2 file function
// in a comment of its header. Coordinates are the Gerber files' own: the board's bottom-left corner at the origin,
// Y up.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "shapes/Drills.h"

namespace tessoval {

// "STEM-NPTH.drl".
std::string GerberDrillFileName(const std::string& stem);

// The file's text. `drills` are the holes as written, from the board's top-left corner, x right and y down, on a
// board `heightNm` high; tools are numbered by diameter, smallest first, and each tool's holes keep their order.
// `copperLayers` is the set's copper count: the holes go through layers 1 to it (2 at least, a board's two sides).
// Lines end in LF.
std::string ExcellonDrillText(std::span<const Drill> drills, std::int64_t heightNm, int copperLayers);

}  // namespace tessoval
