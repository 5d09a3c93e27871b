// The Convert command: asks for the board file's name and format, protects an existing file, writes the board
// while the gauge runs, and counts the conversion in the statistics.
#pragma once

#include <QString>

#include "conversion/Engine.h"
#include "platform/picture/Picture.h"

namespace tessoval {

class TPcb1;

// What the Convert command converts: the picture shown, or before any has loaded the picture area's empty
// picture; and the request it converts with at this moment (settings and artwork options), threads and
// format aside. The preview shows the same.
Picture PictureToConvert(const TPcb1& window);
BoardRequest ConversionRequest();

// The Save dialog's filters, one per format, Protel's first: "Protel for Dos|*.PCB|KiCad 封装|*.kicad_mod|SVG
// 图形|*.svg".
QString BoardFileFilters();
// The format of the filter at `filterIndex` (1 = the first); Protel for any other index.
OutputFormat FormatOfFilter(int filterIndex);

// The main window's Convert button. Runs to its end without processing messages.
void RunConversion(TPcb1& window);

}  // namespace tessoval
