// The drawing module (lettering, SVG and icons, which need Qt Gui and Qt SVG), loaded the first time a run asks
// for one of them, so that a bitmap, PNG, GIF, JPEG or netpbm picture converts without Qt loaded at all.
#pragma once

#include "pictures/drawn/Drawing.h"

namespace tessoval::cli {

// The module beside the converter, at a fixed place relative to its own executable (never looked up in the
// environment or the working folder), loaded once and kept; throws std::runtime_error where it cannot be loaded.
const DrawingModule& Drawing();

// Makes Picture::load read SVG and icons through the module, which is loaded when the first such picture is read.
void ReadDrawnKindsOnDemand();

}  // namespace tessoval::cli
