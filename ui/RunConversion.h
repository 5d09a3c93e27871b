// The Convert command: asks for the board file's name and format, protects an existing file, writes the board
// while the gauge runs, and counts the conversion in the statistics.
#pragma once

#include <QString>

#include "engine/Engine.h"
#include "pictures/Picture.h"
#include "ui/OptionsFile.h"

namespace tessoval {

class TPcb1;

// What the Convert command converts: the picture shown, or before any has loaded the picture area's empty
// picture; and the request it converts with at this moment (settings, artwork options and the preview bar's
// choices), threads aside, named as the proposed file. The preview shows the same.
Picture PictureToConvert(const TPcb1& window);
BoardRequest ConversionRequest(const TPcb1& window);

// Whether the window's picture is drawn at the pitch (lettering, an SVG picture): it converts one pixel a track
// width (an SVG picture is drawn to the size in mm instead).
bool DrawnAtPitch(const TPcb1& window);

// The name the Save dialog proposes for the board in `format`: the picture's with the format's extension, or for
// a picture that would be its own board (logo.svg to SVG) "logo-board.svg".
std::string ProposedBoardName(const TPcb1& window, OutputFormat format);

// Whether a format writes the mask opening of copper on `layer`: KiCad, SVG and DXF on layers 1 and 6.
bool WritesMask(OutputFormat format, LayerCode layer);
// Whether a format writes copper on `layer` as pads: KiCad footprints and boards on layers 1 and 6.
bool WritesPads(OutputFormat format, LayerCode layer);

// `base` (settings and artwork) with the choices made for its format: Protel always tracks, DXF always outlines,
// the others as chosen; outlines `sizeHundredths` / 100 mm wide unless 0 or `drawnAtPitch` (then one width a
// pixel); the crop; the mask where the format writes it; pads where the format writes them of outlines, and a
// board's net with them.
BoardRequest WithChoices(BoardRequest base, const BoardChoices& choices, bool drawnAtPitch);

// The board's geometry, which the writing then uses as it is; throws BoardError for a board the request's format
// cannot hold, as the engine would while writing: a pitch out of range, a board too large. A cropped picture is
// measured by its ink's box, read once.
BoardGeometry CheckBeforeWriting(const Picture& picture, const BoardRequest& request);

// The Save dialog's filters, one per format, Protel's first: "Protel for Dos|*.Pcb|KiCad 封装|*.kicad_mod|SVG
// 图形|*.svg".
QString BoardFileFilters();
// The format of the filter at `filterIndex` (1 = the first); Protel for any other index.
OutputFormat FormatOfFilter(int filterIndex);
// The filter of a format (1 = the first).
int FilterOfFormat(OutputFormat format);

// The main window's Convert button. Runs to its end without processing messages.
void RunConversion(TPcb1& window);

}  // namespace tessoval
