// The table of formats: one row a format, read by the engine, both programs, the Save dialog's filters, --help, and
// checked against the man page and the completion. A new format is its writer file and one row here (and its
// name in OutputFormat and in formats/Writers.h, which the compiler holds to this table).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/DxfWriter.h"
#include "formats/FormatTypes.h"
#include "formats/GerberWriter.h"
#include "formats/KiCadBoardWriter.h"
#include "formats/KiCadWriter.h"
#include "formats/ProtelWriter.h"
#include "formats/SvgWriter.h"

namespace tessoval {

// The kinds of shape a format holds.
struct FormatShapes {
    bool tracks = false;
    bool outlines = false;
};

struct FormatInfo {
    OutputFormat format;
    std::string_view name;  // what --format takes, in any letter case: "kicad"
    std::string_view kind;  // what --help calls a file of it: "footprint"
    // The extension the format's files get first; an output name ending in any of them (in any letter case)
    // picks the format. Unused entries are empty.
    std::array<std::string_view, 2> extensions;
    std::string_view saveFilter;  // the Save dialog's filter: "KiCad 封装|*.kicad_mod"
    std::string_view proposed;    // the extension the Save dialog proposes before the user chooses: ".Pcb"
    FormatShapes shapes;
    // Its limits: throws BoardError for a board the format cannot hold (its writer's check).
    void (*check)(const BoardLayout& layout);
};

inline constexpr FormatInfo kFormats[] = {
    {OutputFormat::Protel, "protel", "PCB FILE 4", {".Pcb"}, "Protel for Dos|*.Pcb", ".Pcb", {true, false},
     &ProtelWriter::check},
    {OutputFormat::KiCad, "kicad", "footprint", {".kicad_mod"}, "KiCad 封装|*.kicad_mod", ".kicad_mod",
     {true, true}, &KiCadWriter::check},
    {OutputFormat::KiCadBoard, "kicad-board", "board", {".kicad_pcb"}, "KiCad 电路板|*.kicad_pcb", ".kicad_pcb",
     {true, true}, &KiCadBoardWriter::check},
    {OutputFormat::Svg, "svg", "drawing", {".svg"}, "SVG 图形|*.svg", ".svg", {true, true}, &SvgWriter::check},
    {OutputFormat::Dxf, "dxf", "CAD drawing", {".dxf"}, "DXF 图形|*.dxf", ".dxf", {false, true}, &DxfWriter::check},
    {OutputFormat::Gerber, "gerber", "Gerber layer", {".gbr", ".ger"}, "Gerber 光绘|*.gbr", ".gbr", {true, true},
     &GerberWriter::check},
};

// The row of a format.
constexpr const FormatInfo& InfoOf(OutputFormat format) { return kFormats[static_cast<std::size_t>(format)]; }

constexpr bool RowsInTheOrderOfOutputFormat()
{
    for (std::size_t i = 0; i < std::size(kFormats); ++i)
        if (static_cast<std::size_t>(kFormats[i].format) != i)
            return false;
    return true;
}
static_assert(RowsInTheOrderOfOutputFormat(), "row i of the table is OutputFormat i");

// The extension a file of the format gets: ".Pcb", ".kicad_mod", ".svg".
constexpr std::string_view FormatExtension(OutputFormat format) { return InfoOf(format).extensions[0]; }

// The format named so (in any letter case), or nothing.
std::optional<OutputFormat> FormatNamed(std::string_view name);
// The format whose extension the file name ends in (in any letter case), or nothing.
std::optional<OutputFormat> FormatOfFileName(std::string_view fileName);
// The formats' names for a message: "protel, kicad or svg".
std::string FormatNameList();

}  // namespace tessoval
