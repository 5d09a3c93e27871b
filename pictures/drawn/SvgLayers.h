// An SVG document's top-level Inkscape layers, each drawn alone with the others hidden, so every transform of the
// document and the register of the layers hold.
#pragma once

#include <string>
#include <vector>

#include "pictures/Picture.h"

namespace tessoval {

// The labels of the document's top-level layers (groups with inkscape:groupmode="layer" under the root), in the
// document's order; a layer without a label has an empty one. Throws PictureError for a document that does not
// parse.
std::vector<std::string> SvgLayerLabels(const std::string& document);

// The document drawn (as Picture::load draws an SVG with `how`) with top-level layer `index` shown and every other
// top-level layer hidden; ink where the coverage is at least 255 - rule.threshold, whatever the colour.
Picture DrawSvgLayer(const std::string& document, const std::string& folder, int index, const PictureLoad& how,
                     InkRule rule);

}  // namespace tessoval
