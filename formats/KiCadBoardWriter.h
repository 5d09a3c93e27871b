// Writes a conversion as a whole KiCad board (.kicad_pcb) in the form of the layout's KiCad release: the art as
// one footprint (reference LOGO1, hidden, on F.Fab) at the centre of an A4 drawing sheet, the auxiliary origin
// (drill and plot origin) at the picture's bottom-left corner, so that a plot from it lines up with the Gerber and
// DXF files of the same art, as many copper layers as the art's layer needs (2, 4, 6 or 8), no solder mask
// expansion, and the board's outline: the art itself on Edge.Cuts, else a rectangle 1 mm outside the picture.
// Its identifiers are made from what the board holds, so the same conversion gives the same bytes.
#pragma once

#include <cstdint>
#include <string>

#include "formats/KiCadWriter.h"

namespace tessoval {

// The copper layers a board needs for art on a layer: 2, or 4, 6, 8 for the inner layers In1/In2, In3/In4,
// In5/In6.
int CopperLayersFor(LayerCode layer);

class KiCadBoardWriter : public KiCadWriter {
public:
    static constexpr OutputFormat kFormat = OutputFormat::KiCadBoard;
    // What a footprint cannot hold (KiCadWriter::check) a board cannot either.
    static void check(const BoardLayout& layout);

    explicit KiCadBoardWriter(OutputSink& sink) : KiCadWriter(sink) {}

    // The board's head and the footprint's.
    void begin(const BoardLayout& layout);
    // The footprint's end, the outline, the board's end.
    void end();

private:
    std::string id(int item) const;

    std::int64_t left_ = 0;  // the picture's corners on the sheet, in nm
    std::int64_t top_ = 0;
    std::int64_t right_ = 0;
    std::int64_t bottom_ = 0;
    std::uint64_t seed_ = 0;  // of the identifiers
    bool hasOutline_ = false;  // a layer of the art is Edge.Cuts
};

}  // namespace tessoval
