// An artwork's options and pictures read into one plane a layer.
#include "cli/Artwork.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "cli/DrawingLoader.h"
#include "formats/LayerNames.h"
#include "io/FileSystem.h"
#include "io/InOutError.h"
#include "pictures/Picture.h"
#include "pictures/PictureBoard.h"

namespace tessoval::cli {
namespace {

bool IsSvg(const std::string& path)
{
    std::string extension = ExtensionOf(path);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "svg";
}

std::string SizeText(const Picture& picture)
{
    return std::to_string(picture.width()) + " x " + std::to_string(picture.height());
}

// The picture of `path` as the artwork reads it; failures name the picture.
Picture LoadPicture(const std::string& path, const PictureLoad& how)
{
    try {
        Picture picture = Picture::load(path, how);
        if (picture.kind() != Picture::Kind::Bitmap)
            throw ArtworkFailure{path, Picture::kNotABitmap};
        return picture;
    } catch (const PictureError& error) {
        throw ArtworkFailure{path, error.converterText()};
    } catch (const InOutError& error) {
        throw ArtworkFailure{path, error.withSystemWords()};
    } catch (const std::bad_alloc&) {
        throw ArtworkFailure{path, "Out of memory"};
    } catch (const std::runtime_error& error) {
        throw ArtworkFailure{path, error.what()};
    }
}

// The ink of a picture by the rule into a plane, ink and background swapped where `negative`.
void CopyInk(const Picture& picture, InkRule rule, LayeredInk& ink, LayeredInk::Plane& plane)
{
    const PictureInk words(picture, rule);
    const std::int32_t width = ink.width();
    for (std::int32_t r = 0; r < ink.height(); ++r) {
        std::uint64_t* row = ink.row(plane, r);
        for (int k = 0; k < ink.wordsPerRow(); ++k) {
            std::uint64_t word = words.inkWord(r, k);
            if (rule.negative) {
                const std::int32_t columns = width - 64 * k;
                word = ~word & (columns >= 64 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> columns));
            }
            row[k] |= word;
        }
    }
}

PictureLoad LoadFor(const Options& options, const std::string& path, std::int64_t drawingPitch)
{
    PictureLoad how;
    how.pitchNm = drawingPitch;
    if (IsSvg(path))
        how.widthNm = options.sizeNm;
    return how;
}

LayeredInk ReadArtPictures(const Options& options, std::int64_t drawingPitch, std::optional<Picture>* halftone)
{
    const InkRule rule(options.artwork);
    LayeredInk ink;
    std::optional<std::pair<std::string, std::string>> first;  // its name and size
    for (const auto& [layer, path] : options.layered.pictures) {
        PictureLoad how = LoadFor(options, path, drawingPitch);
        // The half-tone's picture: its grey alone, printed as a screen, its plane left blank.
        const bool grey = halftone != nullptr && options.halftoneLayer == layer;
        if (grey)
            how.greyOnly = options.artwork.negative;
        else
            how.inkOnly = rule;
        Picture picture = LoadPicture(path, how);
        if (!first) {
            first.emplace(path, SizeText(picture));
            ink = LayeredInk(picture.width(), picture.height());
        } else if (picture.width() != ink.width() || picture.height() != ink.height()) {
            throw ArtworkFailure{"", "All pictures of one artwork must be one size: " + first->first + " is " +
                                         first->second + ", " + path + " " + SizeText(picture)};
        }
        if (grey) {
            ink.plane(layer);
            halftone->emplace(std::move(picture));
        } else {
            CopyInk(picture, rule, ink, ink.plane(layer));
        }
    }
    return ink;
}

LayeredInk ReadByColours(const Options& options, std::int64_t drawingPitch)
{
    const std::string& path = options.pictures.front();
    const Picture picture = LoadPicture(path, LoadFor(options, path, drawingPitch));
    if (picture.reduction() != 1)
        throw ArtworkFailure{path, "Picture is too large to sort by colour"};
    LayeredInk ink(picture.width(), picture.height());
    const std::vector<ColourItem>& key = options.layered.key;
    std::vector<std::vector<LayeredInk::Plane*>> targets;
    for (const LayerCode layer : LayersNamed(options.layered))
        ink.plane(layer);
    for (const ColourItem& item : key) {
        std::vector<LayeredInk::Plane*> planes;
        for (const LayerCode layer : item.layers)
            planes.push_back(ink.find(layer));
        targets.push_back(std::move(planes));
    }
    const PixelBuffer& image = picture.image();
    Argb lastColour = 0;
    std::size_t lastItem = key.size();  // none found yet
    for (std::int32_t y = 0; y < ink.height(); ++y) {
        for (std::int32_t x = 0; x < ink.width(); ++x) {
            const Argb colour = image.pixel(x, y);
            if (AlphaOf(colour) < 128)
                continue;  // transparent: no layer
            if (lastItem == key.size() || colour != lastColour) {
                lastColour = colour;
                lastItem = NearestItem(key, colour & 0xFFFFFFu);
            }
            const std::uint64_t bit = std::uint64_t{1} << (63 - x % 64);
            for (LayeredInk::Plane* plane : targets[lastItem])
                ink.row(*plane, y)[x / 64] |= bit;
        }
    }
    return ink;
}

std::string ReadWholeFile(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        throw ArtworkFailure{path, "File not found"};
    if (!std::filesystem::is_regular_file(path, error))
        throw ArtworkFailure{path, "File access denied"};
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw ArtworkFailure{path, "File access denied"};
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        throw ArtworkFailure{path, "Read error"};
    return std::move(text).str();
}

LayeredInk ReadSvgLayers(const Options& options, std::int64_t drawingPitch, std::vector<std::string>& notes)
{
    const std::string& path = options.pictures.front();
    const std::string document = ReadWholeFile(path);
    try {
        const DrawingModule& drawing = Drawing();
        const std::vector<std::string> labels = drawing.svgLayerLabels(document);
        LayeredInk ink;
        bool sized = false;
        std::vector<std::string> others;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const std::optional<LayerCode> layer = LayerOfArtName(labels[i]);
            if (!layer) {
                others.push_back("'" + labels[i] + "'");
                continue;
            }
            const Picture picture =
                drawing.drawSvgLayer(document, DirectoryOf(path), static_cast<int>(i),
                                     LoadFor(options, path, drawingPitch), InkRule(options.artwork));
            if (!sized) {
                ink = LayeredInk(picture.width(), picture.height());
                sized = true;
            }
            CopyInk(picture, InkRule(options.artwork), ink, ink.plane(*layer));
        }
        if (!sized)
            throw ArtworkFailure{path, "No Inkscape layer of this SVG is named after a board layer (" +
                                           std::string(kArtLayerNames) + ")"};
        if (!others.empty()) {
            std::string list;
            for (const std::string& name : others)
                list += (list.empty() ? "" : ", ") + name;
            notes.push_back(std::string(others.size() == 1 ? "layer " : "layers ") + list +
                            (others.size() == 1 ? " is" : " are") + " not named after a board layer: left out");
        }
        return ink;
    } catch (const PictureError& error) {
        throw ArtworkFailure{path, error.converterText()};
    } catch (const std::bad_alloc&) {
        throw ArtworkFailure{path, "Out of memory"};
    } catch (const std::runtime_error& error) {
        throw ArtworkFailure{path, error.what()};
    }
}

}  // namespace

LayeredInk ReadArtwork(const Options& options, std::int64_t drawingPitch, std::vector<std::string>& notes,
                       std::optional<Picture>* halftone)
{
    if (!options.layered.pictures.empty())
        return ReadArtPictures(options, drawingPitch, halftone);
    if (!options.layered.key.empty())
        return ReadByColours(options, drawingPitch);
    return ReadSvgLayers(options, drawingPitch, notes);
}

LayeredInk InkOfPicture(const Picture& picture, InkRule rule, LayerCode layer)
{
    LayeredInk ink(picture.width(), picture.height());
    CopyInk(picture, rule, ink, ink.plane(layer));
    return ink;
}

}  // namespace tessoval::cli
