// An artwork's options handed to the artwork reader, SVG layers drawn by the drawing module.
#include "cli/Artwork.h"

#include "cli/DrawingLoader.h"

namespace tessoval::cli {

LayeredInk ReadArtwork(const Options& options, std::int64_t drawingPitch, std::vector<std::string>& notes,
                       std::optional<Picture>* halftone)
{
    ArtworkReading reading;
    reading.artwork = options.artwork;
    reading.pitchNm = drawingPitch;
    reading.svgWidthNm = options.sizeNm;
    if (halftone != nullptr)
        reading.halftoneLayer = options.halftoneLayer;
    if (!options.layered.pictures.empty())
        return ReadArtPictures(options.layered, reading, halftone);
    if (!options.layered.key.empty())
        return ReadByColours(options.pictures.front(), options.layered.key, reading);
    // The module is loaded only when the SVG is drawn.
    SvgLayerDrawing drawing;
    drawing.labels = [](const std::string& document) { return Drawing().svgLayerLabels(document); };
    drawing.draw = [](const std::string& document, const std::string& folder, int index, const PictureLoad& how,
                      InkRule rule) { return Drawing().drawSvgLayer(document, folder, index, how, rule); };
    return ReadSvgLayers(options.pictures.front(), reading, drawing, notes);
}

}  // namespace tessoval::cli
