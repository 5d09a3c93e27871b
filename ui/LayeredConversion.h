// What Convert makes of the 图层 row: the artwork's planes read as the converter reads them, and a Gerber set
// saved all or none after one question about the files it would replace.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "pictures/Picture.h"
#include "shapes/LayeredInk.h"
#include "ui/OptionsFile.h"

namespace tessoval {

class TPcb1;

// The program-wide 图层 choice, kept in options.conf.
extern LayerChoice Layers;

// The colour key the picture gets: its common colours, each with the layers chosen for it (ColourTableFor).
std::vector<ColourItem> ColourKeyFor(const Picture& picture, const LayerChoice& choice, LayerCode layer);

// The SVG's top-level layer labels, or nullopt where the file is no SVG or does not parse.
std::optional<std::vector<std::string>> SvgLabelsOf(const QString& fileName);

// The planes of the window's artwork for 按颜色, SVG图层 and 按文件 (not 单层): `picture` (the one shown) sorted
// by its colour table, the SVG's layers, or the pictures chosen. Throws std::runtime_error with the converter's text
// ("a.png: All pictures of one artwork must be one size ...").
LayeredInk LayeredArtworkOf(const TPcb1& window, const Picture& picture, std::vector<std::string>& notes);

// `request` (the Convert command's) made for an artwork of several layers: its mask where the format has mask
// layers, exact outlines (layers register), no pads.
BoardRequest LayeredRequest(BoardRequest request, const BoardChoices& choices);

// Whether a board of `planes` layers in that format is a Gerber set: more than one layer, or the mask.
bool WritesGerberSet(const BoardRequest& request, std::size_t planes);

// What a save wrote: the files' names in order and their bytes together.
struct SavedSet {
    std::vector<std::string> files;
    std::uint64_t bytes = 0;
};

// Saves the set of `ink` named from `name` ("logo.gbr": logo-F_Cu.gbr .. logo-job.gbrjob): where any of its
// files exists, asks once, listing them; on No nothing is written (nullopt). A name that is a folder, or one of
// `pictures`, is refused before anything is written. Every file is written to a temporary first and renamed in
// order only when all are whole. Throws for what cannot be written.
std::optional<SavedSet> SaveGerberSet(TPcb1& window, LayeredInk& ink, const BoardRequest& request,
                                      const std::string& name, const std::vector<std::string>& pictures);

// Convert for what the 图层 row and the bar make more than one file of one layer: an artwork of several layers,
// or top or bottom copper with 阻焊开窗 as Gerber (copper and mask files). Writes it into `name` (a set named from
// it) and says what was saved; returns false, having done nothing, for one layer written as before.
bool ConvertLayered(TPcb1& window, const Picture& picture, BoardRequest request, const std::string& name);

// What the preview is handed for the window's 图层: the artwork's planes and the request they are written with, or
// nothing where Convert writes the picture's one layer into one file (the picture is then followed as always).
// The planes are read again only when the picture, the 图层 choice or what the pictures are read with has
// changed: the same planes (one pointer) while only the bar's choices change. Where the artwork cannot be read,
// nothing, and the picture's one layer is shown.
struct PreviewedLayers {
    std::shared_ptr<const LayeredInk> ink;
    BoardRequest request;
};
std::optional<PreviewedLayers> LayersToPreview(const TPcb1& window, const Picture& picture, BoardRequest request);

// The question asked before replacing the files of a set: "以下文件已经存在，覆盖吗?" and a line a file.
QString ReplaceSetQuestion(const QStringList& existing);

}  // namespace tessoval
