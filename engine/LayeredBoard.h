// The engine's way for one artwork of several layers in register: what the board maker does first (the copper's
// shapes added to a drawn mask with --mask, silkscreen cut where the mask is open), then each layer's plane found
// as shapes and handed to one writer, bottom up.
#pragma once

#include "engine/Engine.h"
#include "shapes/LayeredInk.h"

namespace tessoval {

// Throws BoardError for a format that cannot hold several layers in one file (Gerber, until it writes a set),
// and for a layer the format lacks ("A Protel board has no F.Mask layer").
void CheckLayeredRequest(std::span<const LayerCode> layers, const BoardRequest& request);

// Writes the board of every plane of `ink` into `sink` and flushes it. The planes are the ink as drawn (the
// request's threshold and negative were the readers' business); the request's mirror and crop apply to all of
// them alike, the crop box the union of the planes' ink. With the request's mask, top and bottom copper are added
// to their mask layers; silkscreen is cut wherever its side's mask is open, within the request's silkClearance;
// both change `ink` itself. An artwork of one plane is written exactly as WriteBoard writes that plane's ink on
// its layer. Throws BoardError before anything is written for what the format cannot hold.
BoardSummary WriteLayeredBoard(LayeredInk& ink, const BoardRequest& request, OutputSink& sink,
                               const PercentListener& onPercentChange = {});

}  // namespace tessoval
