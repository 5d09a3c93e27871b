// The engine's way for one artwork of several layers in register: what the board maker does first (the copper's
// shapes added to a drawn mask with --mask, silkscreen cut where the mask is open), then each layer's plane found
// as shapes and handed to one writer, bottom up.
#pragma once

#include <functional>
#include <vector>

#include "engine/Engine.h"
#include "shapes/Drills.h"
#include "shapes/LayeredInk.h"

namespace tessoval {

// Throws BoardError for a layer without a KiCad name and for a layer the format lacks ("A Protel board has no
// F.Mask layer"). Gerber holds several layers as a set of files (WriteLayeredSet), not in one.
void CheckLayeredRequest(std::span<const LayerCode> layers, const BoardRequest& request);

// The pitch at which the artwork is written: the request's size of the board, cropped as the request says.
std::int64_t ArtworkPitch(const LayeredInk& ink, const BoardRequest& request);

// Writes the board of every plane of `ink` into `sink` and flushes it. The planes are the ink as drawn (the
// request's threshold and negative were the readers' business); the request's mirror and crop apply to all of
// them alike, the crop box the union of the planes' ink. With the request's mask, top and bottom copper are added
// to their mask layers; silkscreen is cut wherever its side's mask is open, within the request's silkClearance (nm);
// both change `ink` itself. An artwork of one plane is written exactly as WriteBoard writes that plane's ink on
// its layer. Throws BoardError before anything is written for what the format cannot hold (Gerber, for more
// than one plane).
BoardSummary WriteLayeredBoard(LayeredInk& ink, const BoardRequest& request, OutputSink& sink,
                               const PercentListener& onPercentChange = {});

// The board maker's work on `ink`, done first: with the request's mask, top and bottom copper added to their
// mask layers (grown by the mask margin with outlines); silkscreen cut wherever its side's mask is open, and with
// a silkClearance wherever a pixel's centre lies within it of an opening. Returns the silkscreen pixels cut.
std::uint64_t MakeAsTheBoardMakerDoes(LayeredInk& ink, const BoardRequest& request);

// The pitch of the artwork as drawn: of the union of its planes' ink with a crop, else of the whole picture.
std::int64_t PitchAsDrawn(const LayeredInk& ink, const BoardRequest& request);

// A set of one-layer files (a Gerber set): the layers of its files, bottom up, as the board maker's work leaves
// them, how much silkscreen it cut, and the holes of a Drills layer, which goes in a drill file of its own.
struct LayeredSet {
    std::vector<LayerCode> layers;  // one a file; never the Drills layer
    std::uint64_t silkscreenCut = 0;
    bool drilled = false;            // the artwork has a Drills layer (its holes may be none)
    std::vector<Drill> drills;       // as written: mirrored with the art, from the crop box's top-left corner
    std::int64_t widthNm = 0;        // the board's size as written; its height for coordinates from its bottom
    std::int64_t heightNm = 0;
};

// Does the board maker's work on `ink` (as WriteLayeredBoard does, whatever the count of planes: the holes found,
// copper and silkscreen taken away under them and the drawn masks opened over them), puts the planes bottom up
// and checks that the format holds each of them alone. Throws BoardError before anything is written.
LayeredSet PrepareLayeredSet(LayeredInk& ink, const BoardRequest& request);

// Writes each plane of `ink` (prepared) but the Drills layer alone into the sink `sinkOf` gives for its index in
// the set's layers, and flushes it; every file on one grid, cropped to the union of the planes' ink (the Drills
// layer's too). Returns a summary a file, in the set's order.
std::vector<BoardSummary> WriteLayeredSet(const LayeredInk& ink, const BoardRequest& request,
                                          const std::function<OutputSink&(std::size_t)>& sinkOf,
                                          const PercentListener& onPercentChange = {});

}  // namespace tessoval
