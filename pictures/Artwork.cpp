// An artwork's key, its pictures read into one plane a layer, and a picture's common colours.
#include "pictures/Artwork.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "formats/LayerNames.h"
#include "io/FileSystem.h"
#include "io/InOutError.h"
#include "pictures/PictureBoard.h"

namespace tessoval {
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

PictureLoad LoadFor(const ArtworkReading& reading, const std::string& path)
{
    PictureLoad how;
    how.pitchNm = reading.pitchNm;
    if (IsSvg(path))
        how.widthNm = reading.svgWidthNm;
    return how;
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

}  // namespace

std::pair<LayerCode, std::string> ParseArtItem(std::string_view text)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == text.size())
        throw ArtworkKeyError{"--art takes LAYER=PICTURE, not '" + std::string(text) + "'"};
    const std::string_view name = text.substr(0, equals);
    const std::optional<LayerCode> code = LayerOfArtName(name);
    if (!code)
        throw ArtworkKeyError{"unknown layer '" + std::string(name) + "' (the layers of an artwork: " +
                              std::string(kArtLayerNames) + ")"};
    return {*code, std::string(text.substr(equals + 1))};
}

std::vector<ColourItem> ParseColourKey(std::string_view text)
{
    std::vector<ColourItem> key;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        const auto refuse = [&item](std::string_view why) {
            return ArtworkKeyError{"colour key item '" + std::string(item) + "' " + std::string(why) +
                                   " (COLOUR=LAYER[+LAYER...], COLOUR #rrggbb, LAYER a KiCad layer name or none)"};
        };
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            throw refuse("has no '='");
        const std::string_view colour = item.substr(0, equals);
        const bool hex = colour.size() == 7 && colour[0] == '#' &&
                         std::all_of(colour.begin() + 1, colour.end(),
                                     [](unsigned char c) { return std::isxdigit(c) != 0; });
        if (!hex)
            throw refuse("has no colour #rrggbb");
        ColourItem parsed;
        parsed.rgb = static_cast<std::uint32_t>(std::stoul(std::string(colour.substr(1)), nullptr, 16));
        const std::string_view layers = item.substr(equals + 1);
        std::size_t at = 0;
        bool none = false;
        while (at <= layers.size()) {
            const std::size_t plus = std::min(layers.find('+', at), layers.size());
            const std::string_view name = layers.substr(at, plus - at);
            if (name == "none") {
                none = true;
            } else if (const std::optional<LayerCode> code = LayerOfArtName(name)) {
                if (std::find(parsed.layers.begin(), parsed.layers.end(), *code) == parsed.layers.end())
                    parsed.layers.push_back(*code);
            } else {
                throw refuse(name.empty() ? "names no layer" : "names an unknown layer");
            }
            at = plus + 1;
        }
        if (none && !parsed.layers.empty())
            throw refuse("names none and a layer");
        key.push_back(std::move(parsed));
        start = comma + 1;
    }
    return key;
}

std::string ColourKeyText(const std::vector<ColourItem>& key)
{
    std::string text;
    for (const ColourItem& item : key) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "#%06x", static_cast<unsigned>(item.rgb & 0xFFFFFFu));
        if (!text.empty())
            text.push_back(',');
        text.append(colour);
        text.push_back('=');
        if (item.layers.empty())
            text.append("none");
        for (std::size_t i = 0; i < item.layers.size(); ++i) {
            if (i > 0)
                text.push_back('+');
            text.append(ArtLayerName(item.layers[i]));
        }
    }
    return text;
}

std::vector<LayerCode> LayersNamed(const LayeredArt& art)
{
    std::vector<LayerCode> layers;
    const auto add = [&layers](LayerCode code) {
        if (std::find(layers.begin(), layers.end(), code) == layers.end())
            layers.push_back(code);
    };
    for (const auto& item : art.pictures)
        add(item.first);
    for (const ColourItem& item : art.key)
        for (const LayerCode layer : item.layers)
            add(layer);
    return layers;
}

std::int64_t ColourDistance2(std::uint32_t a, std::uint32_t b)
{
    std::int64_t distance = 0;
    for (const int shift : {16, 8, 0}) {
        const std::int64_t d =
            static_cast<std::int64_t>((a >> shift) & 0xFFu) - static_cast<std::int64_t>((b >> shift) & 0xFFu);
        distance += d * d;
    }
    return distance;
}

std::size_t NearestItem(const std::vector<ColourItem>& key, std::uint32_t rgb)
{
    std::size_t best = 0;
    std::int64_t least = -1;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const std::int64_t distance = ColourDistance2(rgb, key[i].rgb);
        if (least < 0 || distance < least) {
            least = distance;
            best = i;
        }
    }
    return best;
}

std::vector<std::uint32_t> CommonColours(const Picture& picture, int merge, std::size_t most)
{
    std::map<std::uint32_t, std::uint64_t> counts;
    const PixelBuffer& image = picture.image();
    // Counted a run of one colour at a time: art is mostly long runs.
    Argb run = 0;
    std::uint64_t length = 0;
    const auto count = [&] {
        if (length > 0 && AlphaOf(run) >= 128)
            counts[run & 0xFFFFFFu] += length;
    };
    for (std::int32_t y = 0; y < image.height(); ++y)
        for (std::int32_t x = 0; x < image.width(); ++x) {
            const Argb colour = image.pixel(x, y);
            if (colour != run || length == 0) {
                count();
                run = colour;
                length = 0;
            }
            ++length;
        }
    count();
    std::vector<std::pair<std::uint64_t, std::uint32_t>> ranked;
    ranked.reserve(counts.size());
    for (const auto& [colour, count] : counts)
        ranked.emplace_back(count, colour);
    // Most common first; of two as common, the lower colour first, so the table is the same every time.
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    const std::int64_t within = std::int64_t{merge} * merge;
    std::vector<std::uint32_t> kept;
    for (const auto& entry : ranked) {
        if (kept.size() == most)
            break;
        const std::uint32_t colour = entry.second;
        const bool merged = std::any_of(kept.begin(), kept.end(), [colour, within](std::uint32_t other) {
            return ColourDistance2(colour, other) <= within;
        });
        if (!merged)
            kept.push_back(colour);
    }
    return kept;
}

LayeredInk ReadArtPictures(const LayeredArt& art, const ArtworkReading& reading, std::optional<Picture>* halftone)
{
    const InkRule rule(reading.artwork);
    LayeredInk ink;
    std::optional<std::pair<std::string, std::string>> first;  // its name and size
    for (const auto& [layer, path] : art.pictures) {
        PictureLoad how = LoadFor(reading, path);
        // The half-tone's picture: its grey alone, printed as a screen, its plane left blank.
        const bool grey = halftone != nullptr && reading.halftoneLayer == layer;
        if (grey)
            how.greyOnly = reading.artwork.negative;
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

LayeredInk InkByColours(const Picture& picture, const std::vector<ColourItem>& key)
{
    if (picture.reduction() != 1)
        throw ArtworkFailure{"", "Picture is too large to sort by colour"};
    LayeredInk ink(picture.width(), picture.height());
    std::vector<std::vector<LayeredInk::Plane*>> targets;
    LayeredArt named;
    named.key = key;
    for (const LayerCode layer : LayersNamed(named))
        ink.plane(layer);
    for (const ColourItem& item : key) {
        std::vector<LayeredInk::Plane*> planes;
        for (const LayerCode layer : item.layers)
            planes.push_back(ink.find(layer));
        targets.push_back(std::move(planes));
    }
    if (key.empty())
        return ink;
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

LayeredInk ReadByColours(const std::string& path, const std::vector<ColourItem>& key, const ArtworkReading& reading)
{
    const Picture picture = LoadPicture(path, LoadFor(reading, path));
    try {
        return InkByColours(picture, key);
    } catch (ArtworkFailure& failure) {
        failure.where = path;
        throw;
    }
}

LayeredInk ReadSvgLayers(const std::string& path, const ArtworkReading& reading, const SvgLayerDrawing& drawing,
                         std::vector<std::string>& notes)
{
    const std::string document = ReadWholeFile(path);
    try {
        const std::vector<std::string> labels = drawing.labels(document);
        LayeredInk ink;
        bool sized = false;
        std::vector<std::string> others;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const std::optional<LayerCode> layer = LayerOfArtName(labels[i]);
            if (!layer) {
                others.push_back("'" + labels[i] + "'");
                continue;
            }
            const Picture picture = drawing.draw(document, DirectoryOf(path), static_cast<int>(i),
                                                 LoadFor(reading, path), InkRule(reading.artwork));
            if (!sized) {
                ink = LayeredInk(picture.width(), picture.height());
                sized = true;
            }
            CopyInk(picture, InkRule(reading.artwork), ink, ink.plane(*layer));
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

LayeredInk InkOfPicture(const Picture& picture, InkRule rule, LayerCode layer)
{
    LayeredInk ink(picture.width(), picture.height());
    CopyInk(picture, rule, ink, ink.plane(layer));
    return ink;
}

}  // namespace tessoval
