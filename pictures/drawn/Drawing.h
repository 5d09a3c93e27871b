// What a program that does not link Qt (the converter) finds in the drawing module, a shared module built of this
// target and loaded on demand: lettering and the kinds Qt reads, behind plain C++ types so that the caller needs
// no Qt header. The module and its caller are built together; abi and size tell a stale module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pictures/Picture.h"

namespace tessoval {

// The font's em square when no height is given: 5 mm.
constexpr std::int64_t kDefaultLetteringHeightNm = 5'000'000;

// The text of a lettering run in the locale's encoding, as the command line gives it.
struct LetteringText {
    std::string text;
    std::optional<std::string> family;
    std::optional<std::string> fontFile;
    std::optional<std::int64_t> heightNm;  // the em square; without, the default
    std::int64_t pitchNm = 0;
};

constexpr std::uint32_t kDrawingAbi = 3;

struct DrawingModule {
    std::uint32_t abi;
    std::size_t size;  // sizeof(DrawingModule)
    // The Qt application fonts need, on the offscreen platform unless QT_QPA_PLATFORM names another, with Qt's
    // own complaints kept off standard error; ended by endLettering.
    void (*startLettering)(int& argc, char** argv);
    void (*endLettering)();
    // The lettering as a one-bit picture; throws as DrawLettering does.
    Picture (*drawLettering)(const LetteringText& text);
    // SVG and icons, for Picture::useDrawnKindReader.
    const DrawnKindReader* drawnKinds;
    // An SVG document's top-level Inkscape layers (groups with inkscape:groupmode="layer"): their labels in the
    // document's order; throws PictureError ("SVG image is not valid") for a document that does not parse.
    std::vector<std::string> (*svgLayerLabels)(const std::string& document);
    // The document drawn with its top-level layer `index` shown and the others hidden, as Picture::load draws an
    // SVG; a pixel is ink where the drawing's coverage is at least 255 - the rule's threshold, whatever its
    // colour.
    Picture (*drawSvgLayer)(const std::string& document, const std::string& folder, int index, const PictureLoad& how,
                            InkRule rule);
};

// The name of the module's one entry.
inline constexpr const char* kDrawingEntry = "tessoval_drawing_module";

}  // namespace tessoval
