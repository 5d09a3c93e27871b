// The table of formats: one row a format, saying what the format holds, read by the engine, both programs, the
// preview's 格式 box, the Save dialog's filters and --help, and checked against the man page and the completion.
// A new format is its writer file and one row here (and its name in OutputFormat and in formats/Writers.h, which
// the compiler holds to this table). This header names no writer: a window that asks the table does not rebuild
// when a writer changes.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/FormatTypes.h"

namespace tessoval {

// The kinds of shape a format holds.
struct FormatShapes {
    bool tracks = false;
    bool outlines = false;
    bool curves = false;  // outlines fitted with lines and Bezier curves
    bool pads = false;    // copper regions as custom pads of one number
    bool net = false;     // the net those pads are on, declared by the file
};

// Where a format puts what is more than the one layer of shapes: nowhere (it cannot hold it), in the board's own
// file, or in a set of files, one a layer.
enum class HeldIn { Nowhere, File, Set };

// What chooses the form a file of the format is written in.
enum class FileForm { One, KiCadRelease, DxfVersion };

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
    std::string_view shown;  // what the preview's 格式 box and facts line call it: "KiCad 电路板"
    std::string_view aFile;  // what the messages call a file of it: "A Protel board holds tracks only"
    HeldIn mask;    // the solder mask opening of --mask
    HeldIn layers;  // an artwork of several layers
    HeldIn drills;  // an artwork's Drills layer
    // Its layers are the old board's, codes 1..12, named as the status bar names them; the others' are KiCad's.
    bool oldBoardLayers;
    // KiCad's own file: --kicad chooses its form, and tracks on Edge.Cuts form no board edge there.
    bool kicad;
    // Its tracks on the board layer reach KiCad as Edge.Cuts: KiCad's own files, and a Protel board read into it.
    bool edgeCutsInKiCad;
    FileForm form;
};

inline constexpr FormatInfo kFormats[] = {
    {.format = OutputFormat::Protel, .name = "protel", .kind = "PCB FILE 4", .extensions = {".Pcb", ""},
     .saveFilter = "Protel for Dos|*.Pcb", .proposed = ".Pcb",
     .shapes = {.tracks = true, .outlines = false, .curves = false, .pads = false, .net = false},
     .shown = "Protel", .aFile = "A Protel board",
     .mask = HeldIn::Nowhere, .layers = HeldIn::File, .drills = HeldIn::Nowhere,
     .oldBoardLayers = true, .kicad = false, .edgeCutsInKiCad = true, .form = FileForm::One},
    {.format = OutputFormat::KiCad, .name = "kicad", .kind = "footprint", .extensions = {".kicad_mod", ""},
     .saveFilter = "KiCad 封装|*.kicad_mod", .proposed = ".kicad_mod",
     .shapes = {.tracks = true, .outlines = true, .curves = true, .pads = true, .net = false},
     .shown = "KiCad", .aFile = "A KiCad footprint",
     .mask = HeldIn::File, .layers = HeldIn::File, .drills = HeldIn::File,
     .oldBoardLayers = false, .kicad = true, .edgeCutsInKiCad = true, .form = FileForm::KiCadRelease},
    {.format = OutputFormat::KiCadBoard, .name = "kicad-board", .kind = "board", .extensions = {".kicad_pcb", ""},
     .saveFilter = "KiCad 电路板|*.kicad_pcb", .proposed = ".kicad_pcb",
     .shapes = {.tracks = true, .outlines = true, .curves = true, .pads = true, .net = true},
     .shown = "KiCad 电路板", .aFile = "A KiCad board",
     .mask = HeldIn::File, .layers = HeldIn::File, .drills = HeldIn::File,
     .oldBoardLayers = false, .kicad = true, .edgeCutsInKiCad = true, .form = FileForm::KiCadRelease},
    {.format = OutputFormat::Svg, .name = "svg", .kind = "drawing", .extensions = {".svg", ""},
     .saveFilter = "SVG 图形|*.svg", .proposed = ".svg",
     .shapes = {.tracks = true, .outlines = true, .curves = true, .pads = false, .net = false},
     .shown = "SVG", .aFile = "An SVG drawing",
     .mask = HeldIn::File, .layers = HeldIn::File, .drills = HeldIn::File,
     .oldBoardLayers = false, .kicad = false, .edgeCutsInKiCad = false, .form = FileForm::One},
    {.format = OutputFormat::Dxf, .name = "dxf", .kind = "CAD drawing", .extensions = {".dxf", ""},
     .saveFilter = "DXF 图形|*.dxf", .proposed = ".dxf",
     .shapes = {.tracks = false, .outlines = true, .curves = true, .pads = false, .net = false},
     .shown = "DXF", .aFile = "A DXF drawing",
     .mask = HeldIn::File, .layers = HeldIn::File, .drills = HeldIn::File,
     .oldBoardLayers = false, .kicad = false, .edgeCutsInKiCad = false, .form = FileForm::DxfVersion},
    {.format = OutputFormat::Gerber, .name = "gerber", .kind = "Gerber layer", .extensions = {".gbr", ".ger"},
     .saveFilter = "Gerber 光绘|*.gbr", .proposed = ".gbr",
     .shapes = {.tracks = true, .outlines = true, .curves = true, .pads = false, .net = false},
     .shown = "Gerber", .aFile = "A Gerber file",
     .mask = HeldIn::Set, .layers = HeldIn::Set, .drills = HeldIn::Set,
     .oldBoardLayers = false, .kicad = false, .edgeCutsInKiCad = false, .form = FileForm::One},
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
// Throws BoardError for a board the format cannot hold, as its writer judges (the writer's check, found through
// the list of writers in formats/Writers.h).
void CheckLayoutFor(OutputFormat format, const BoardLayout& layout);

// The formats' names for a message: "protel, kicad or svg".
std::string FormatNameList();
// The names of the formats whose row `holds`, for a message, the last joined by `last`: "kicad and kicad-board".
std::string FormatNamesWhere(bool (*holds)(const FormatInfo& row), std::string_view last);

// A layer as a file of the format calls it: the old board's name in a Protel board ("Top OverLayer"), KiCad's in
// the others ("F.SilkS"), the old board's where KiCad has none.
std::string LayerNameIn(LayerCode layer, OutputFormat format);

}  // namespace tessoval
