// The converter's command line: each option parsed and checked, the usage text beside them, and the plan of which
// picture writes which file.
#include "cli/Options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <map>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/Artwork.h"
#include "formats/Formats.h"
#include "formats/KiCadForms.h"
#include "formats/LayerNames.h"
#include "engine/HalftoneBoard.h"
#include "engine/LayeredBoard.h"
#include "io/FileSystem.h"
#include "settings/LayerTable.h"
#include "shapes/Size.h"

namespace tessoval::cli {

namespace {

// The usage text; %FORMATS% stands for the formats' lines of --format.
const char* const kUsageForm =
    "Usage: tessoval-convert [--layer L] [--width T] [--format F] [--shapes S] [--pitch LEN | --size LEN | --dpi N]\n"
    "                        [--outline curves] [--tolerance LEN|Npx] [--kicad 6|7|8|9] [--dxf r12|r2000|r2000-hatch]\n"
    "                        [--pads NUMBER [--net NAME]] [--threshold N] [--negative] [--mirror] [--crop] [--mask]\n"
    "                        [--jobs N] [-o OUT]\n"
    "                        [--fab NAME [--strict]] [--mask-margin LEN] [--halftone [--cell LEN]] [--force]\n"
    "                        [--quiet] PICTURE...\n"
    "       tessoval-convert [options] --text TEXT [--font FAMILY | --font-file FILE[:INDEX]] [--height LEN]\n"
    "       tessoval-convert [options] --art LAYER=PICTURE... -o OUT\n"
    "       tessoval-convert [options] (--colours KEY | --svg-layers) PICTURE -o OUT\n"
    "       tessoval-convert --help | --version\n"
    "\n"
    "Converts black-and-white pictures (bmp, dib, png, gif, jpg, pbm, pgm, ppm, svg) into board files: as tracks,\n"
    "every horizontal run of ink pixels becomes a track, and so does every vertical run of three or more; as\n"
    "outlines, every region of ink becomes its exact pixel outline, holes and all.\n"
    "\n"
    "  --layer L      board layer, 1..14, its name or its KiCad name in any letter case (\"top overlayer\" = 7,\n"
    "                 F.SilkS = 7; 13 F.Mask and 14 B.Mask for every format but protel; Drills: each round mark\n"
    "                 a hole); default 1\n"
    "  --width T      track width in mil, 1..99; one pixel becomes T mil; default 1\n"
    "  --format F     %FORMATS%;\n"
    "                 default: the extension of OUT, else protel\n"
    "  --shapes S     tracks, outlines or curves (outlines fitted with lines and Bezier curves; in an artwork,\n"
    "                 its board outline alone); default: tracks for protel, outlines for the others\n"
    "  --pitch LEN    outlines: a pixel's side, a number with mm, mil or in (bare: mm); default: the width\n"
    "  --size LEN     outlines: the picture's width (after --crop); the pitch is LEN / its pixels; an SVG picture\n"
    "                 is drawn LEN wide (its height in proportion) at the pitch of --pitch or --dpi, else the width\n"
    "  --dpi N        outlines: N pixels an inch\n"
    "  --outline curves  the board outline (layer 11, Edge.Cuts, also an artwork's) fitted with curves, other\n"
    "                 layers kept exact\n"
    "  --tolerance LEN|Npx  curves: how far they may lie from the pixels' outline, a length or pixels (0.5px);\n"
    "                 above 0 and at most 10 pixels; default 1px\n"
    "  --kicad R      kicad, kicad-board: the file form of KiCad release R, 6..9, each read by that release and\n"
    "                 later; default: the oldest that holds the file (6, or 7 with --pads)\n"
    "  --pads NUMBER  kicad, kicad-board, layers 1 and 6: each copper region a custom pad numbered NUMBER (1 to 16\n"
    "                 letters, digits, _, - or .), which a net can reach\n"
    "  --net NAME     kicad-board, with --pads: the pads on the net NAME, which the board declares\n"
    "  --dxf V        dxf: r12 (AutoCAD R12, loops), r2000 (AutoCAD 2000, loops, units mm) or r2000-hatch\n"
    "                 (AutoCAD 2000, each region a solid hatch); default r12\n"
    "  --crop         the picture cut to its ink's box (after the options below)\n"
    "  --mask         copper with its solder mask opening (layers 1 and 6; kicad, kicad-board, svg, dxf;\n"
    "                 gerber: a set, one file a layer)\n"
    "  --fab NAME     check the art against a board maker's rules: generic, jlcpcb, pcbway or oshpark\n"
    "  --strict       with --fab: a picture that breaks a rule writes nothing (exit 1)\n"
    "  --mask-margin LEN  with --mask: the opening grown LEN beyond the copper, 0 to 1 mm; default: the\n"
    "                 --fab maker's expansion, else 0\n"
    "  --halftone [LAYER]  the grey picture printed as a half-tone: round dots of ink and round holes in solid\n"
    "                 ink on a screen turned 45 degrees, every dot, gap, hole and web within the --fab maker's\n"
    "                 rules for the layer (generic's without --fab); kicad, kicad-board, svg, dxf, gerber. With\n"
    "                 LAYER, the --art picture of that layer\n"
    "  --cell LEN     with --halftone: the distance between neighbouring dots; default 5 x the larger of the\n"
    "                 rules' stroke and gap\n"
    "  --threshold N  ink where a pixel's brightness (0..255) is at most N; default 0, pure black only\n"
    "  --negative     ink and background swapped inside the picture\n"
    "  --mirror       left and right swapped (artwork for bottom layers)\n"
    "  --jobs N       threads to convert with, 1..1024; default: one per core\n"
    "  --text TEXT    lettering instead of a picture: TEXT drawn in a font at the pitch of --pitch or --dpi,\n"
    "                 else one pixel a track width;\n"
    "                 a line break in TEXT starts a new line; default OUT: text with the format's extension\n"
    "  --font FAMILY  the installed font to draw TEXT in; default: the first installed of\n"
    "                 WenQuanYi Micro Hei, Noto Sans CJK SC, DejaVu Sans\n"
    "  --font-file FILE[:INDEX]  the font file to draw TEXT in, INDEX its face in a collection (from 0)\n"
    "  --height LEN   the font's em square, a number with mm, mil or in (bare: mm); default 5mm\n"
    "  --art LAYER=PICTURE  one layer of an artwork of several, LAYER a KiCad name (F.Cu, F.Mask, F.SilkS,\n"
    "                 Edge.Cuts, ...), given once a layer, every PICTURE of one size; needs -o\n"
    "  --colours KEY  one colour PICTURE as several layers: KEY is COLOUR=LAYER[+LAYER...] items joined by\n"
    "                 commas, COLOUR #rrggbb, LAYER a KiCad name or none; each pixel goes to the nearest\n"
    "                 colour's layers, transparent ones to none (also --colors)\n"
    "  --svg-layers   one SVG PICTURE's Inkscape layers named after board layers, each its layer\n"
    "                 (with --mask, copper is added to its drawn mask; silkscreen is cut where the mask is open)\n"
    "  -o OUT         file to write, with one picture only; - for standard output; default: each PICTURE\n"
    "                 with its extension replaced by the format's\n"
    "  --force        overwrite an existing OUT\n"
    "  --quiet        print nothing but errors\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "Layers: 1 Top Layer, 2..5 Mid 1..4 Layer, 6 Bottom Layer, 7 Top OverLayer, 8 Bottom OverLayer,\n"
    "        9 Ground Plane, 10 Power Plane, 11 Board Layer, 12 Keep Out, 13 Top Solder, 14 Bottom Solder\n";

}  // namespace

// The usage text with every format of the table: "protel (PCB FILE 4, .Pcb), kicad (footprint, .kicad_mod) or
// svg (drawing, .svg)", wrapped under the option's text.
std::string Usage()
{
    constexpr std::size_t kLineWidth = 110;
    constexpr std::string_view kIndent = "                 ";
    std::string usage = kUsageForm;
    const std::size_t at = usage.find("%FORMATS%");
    std::string formats;
    std::size_t column = kIndent.size();
    const std::size_t count = std::size(kFormats);
    for (std::size_t i = 0; i < count; ++i) {
        const FormatInfo& row = kFormats[i];
        std::string item(row.name);
        item += " (";
        item += row.kind;
        for (std::string_view extension : row.extensions)
            if (!extension.empty())
                item += ", " + std::string(extension);
        item += ')';
        if (i + 1 < count)
            item += i + 2 == count ? " or" : ",";
        else
            item += ';';  // the text's own ";" follows
        if (i > 0) {
            if (column + 1 + item.size() > kLineWidth) {
                formats += '\n';
                formats += kIndent;
                column = kIndent.size();
            } else {
                formats += ' ';
                ++column;
            }
        }
        formats += item;
        column += item.size();
    }
    formats.pop_back();  // the ";" again
    usage.replace(at, std::string_view("%FORMATS%").size(), formats);
    return usage;
}

namespace {

constexpr int kMaxJobs = 1024;

}  // namespace

int DefaultJobs()
{
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, static_cast<unsigned>(kMaxJobs)));
}

namespace {

std::optional<int> ParseNumber(std::string_view text)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

LayerCode ParseLayer(std::string_view text)
{
    if (std::optional<int> number = ParseNumber(text)) {
        if (*number >= 1 && *number <= kBottomMask)
            return static_cast<LayerCode>(*number);
    } else if (const LayerRow* row = LayerTable::findByStatusName(text)) {
        return row->code;
    } else if (const std::optional<LayerCode> code = LayerOfArtName(text)) {
        return *code;  // "Drills" too: a drill layer alone is an artwork of one layer
    }
    std::string names;
    for (const LayerRow& row : LayerTable::rows())
        names += std::string(names.empty() ? "" : ", ") + std::string(row.statusName);
    throw UsageError{"unknown layer '" + std::string(text) + "' (1..14, or one of " + names + ", or a KiCad name: " +
                     std::string(KiCadLayerNames()) + ")"};
}

ShapeKind ParseShapes(std::string_view text)
{
    if (text == "tracks")
        return ShapeKind::Tracks;
    if (text == "outlines" || text == "curves")
        return ShapeKind::Outlines;
    throw UsageError{"unknown shapes '" + std::string(text) + "' (tracks or outlines)"};
}

constexpr double kMostTolerancePixels = 10;

// --tolerance: pixels ("0.5px"), or a length as every length option reads it; above 0, at most ten pixels.
CurveChoice ParseTolerance(std::string_view text, const SizeChoice& size, LineWidth width)
{
    const std::string refusal = "--tolerance takes a length above 0 or pixels up to 10 (0.5px), not '" +
                                std::string(text) + "'";
    CurveChoice choice;
    if (text.size() > 2 && (text.ends_with("px") || text.ends_with("PX") || text.ends_with("Px"))) {
        const std::string_view number = text.substr(0, text.size() - 2);
        double value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (error != std::errc{} || end != number.data() + number.size() || !(value > 0) ||
            value > kMostTolerancePixels || number.front() == '-' || number.front() == '+')
            throw UsageError{refusal};
        choice.tolerancePixels = value;
        return choice;
    }
    const std::optional<Nanometres> length = ParseLength(text);
    if (!length || *length <= 0)
        throw UsageError{refusal};
    choice.toleranceNm = *length;
    // Where the pitch is known before any picture is read, so is the tolerance in pixels.
    std::optional<Nanometres> pitch;
    if (size.kind == SizeChoice::Kind::Width)
        pitch = std::int64_t{width} * kNanometresPerMil;
    else if (size.kind != SizeChoice::Kind::Size)
        pitch = PitchOf(size, 1, width);
    if (pitch && double(*length) > kMostTolerancePixels * double(*pitch))
        throw UsageError{"--tolerance must be at most 10 pixels (" + MillimetreText(10 * *pitch) +
                         " mm at this pitch), not '" + std::string(text) + "'"};
    return choice;
}

// Every length option reads its text so: a decimal number with mm, mil or in after it in any case, a bare number
// being mm (ParseLength). Each option then keeps its own range: a length past `most` is refused as one that
// cannot be read, with the option's own words.
std::int64_t ParseLengthOption(std::string_view text, Nanometres most, const std::string& refusal)
{
    const std::optional<Nanometres> length = ParseLength(text);
    if (!length || *length > most)
        throw UsageError{refusal + ", not '" + std::string(text) + "'"};
    return *length;
}

// A length for --pitch or --size: in nm. Its range is the pitch's, checked for each picture.
std::int64_t ParseSizeLength(std::string_view option, std::string_view text)
{
    return ParseLengthOption(text, std::numeric_limits<Nanometres>::max(),
                             std::string(option) + " takes a length, a number with mm, mil or in");
}

std::int64_t ParseDpi(std::string_view text)
{
    std::optional<int> number = ParseNumber(text);
    if (!number || *number < 1)
        throw UsageError{"dpi must be a whole number of pixels an inch, not '" + std::string(text) + "'"};
    return *number;
}

LineWidth ParseWidth(std::string_view text)
{
    std::optional<int> number = ParseNumber(text);
    if (!number || *number < 1 || *number > 99)
        throw UsageError{"width must be a whole number of mil from 1 to 99, not '" + std::string(text) + "'"};
    return static_cast<LineWidth>(*number);
}

std::int32_t ParseKiCad(std::string_view text)
{
    std::optional<int> number = ParseNumber(text);
    if (!number || !KiCadFormOf(*number))
        throw UsageError{"unknown KiCad release '" + std::string(text) + "' (6, 7, 8 or 9)"};
    return *number;
}

DxfForm ParseDxf(std::string_view text)
{
    if (text == "r12")
        return DxfForm::R12;
    if (text == "r2000")
        return DxfForm::R2000;
    if (text == "r2000-hatch")
        return DxfForm::R2000Hatch;
    throw UsageError{"unknown DXF version '" + std::string(text) + "' (r12, r2000 or r2000-hatch)"};
}

OutputFormat ParseFormat(std::string_view text)
{
    if (std::optional<OutputFormat> format = FormatNamed(text))
        return *format;
    throw UsageError{"unknown format '" + std::string(text) + "' (" + FormatNameList() + ")"};
}

const FabPreset* ParseFab(std::string_view text)
{
    if (const FabPreset* preset = FabPresetNamed(text))
        return preset;
    throw UsageError{"unknown board maker '" + std::string(text) + "' (" + FabPresetNameList() + ")"};
}

// The mask margin in nm: 0 .. 1 mm.
std::int64_t ParseMaskMargin(std::string_view text)
{
    if (text.starts_with('-'))
        throw UsageError{"--mask-margin cannot be negative, not '" + std::string(text) + "'"};
    // A zero is a margin too: the opening is the copper.
    const std::size_t digits = std::min(text.find_first_not_of("0123456789."), text.size());
    const std::string_view number = text.substr(0, digits);
    std::string one = "1";
    one += text.substr(digits);
    if (number.find_first_not_of("0.") == std::string_view::npos && number.find('0') != std::string_view::npos &&
        ParseLength(one))
        return 0;
    const std::optional<Nanometres> length = ParseLength(text);
    if (!length)
        throw UsageError{"--mask-margin takes a length, a number with mm, mil or in, not '" + std::string(text) + "'"};
    if (*length > kNanometresPerMm)
        throw UsageError{"--mask-margin must be at most 1 mm, not '" + std::string(text) + "'"};
    return *length;
}

std::uint8_t ParseThreshold(std::string_view text)
{
    std::optional<int> number = ParseNumber(text);
    if (!number || *number < 0 || *number > 255)
        throw UsageError{"threshold must be a whole number from 0 to 255, not '" + std::string(text) + "'"};
    return static_cast<std::uint8_t>(*number);
}

int ParseJobs(std::string_view text)
{
    std::optional<int> number = ParseNumber(text);
    if (!number || *number < 1 || *number > kMaxJobs)
        throw UsageError{"jobs must be a whole number from 1 to 1024, not '" + std::string(text) + "'"};
    return *number;
}

// The font's em square in nm: more than 0 and at most 1000 mm.
std::int64_t ParseHeight(std::string_view text)
{
    return ParseLengthOption(text, 1000 * kNanometresPerMm,
                             "height must be a length up to 1000mm, a number with mm, mil or in");
}

// The option that gave the size, for a message: "--size", "--pitch" or "--dpi".
std::string_view SizeOptionName(const Options& options)
{
    if (options.sizeNm)
        return "--size";
    return options.size.kind == SizeChoice::Kind::Dpi ? "--dpi" : "--pitch";
}

// The formats of the table that hold outlines, for a message: "kicad, svg, dxf or gerber".
std::string OutlineFormatNames()
{
    return FormatNamesWhere([](const FormatInfo& row) { return row.shapes.outlines; }, " or ");
}

// The ways into an artwork of several layers, each alone and beside what it replaces.
void CheckLayeredArt(const Options& options)
{
    const LayeredArt& art = options.layered;
    const int ways = int{!art.pictures.empty()} + int{!art.key.empty()} + int{art.svgLayers};
    if (ways == 0)
        return;
    if (ways > 1)
        throw UsageError{"--art, --colours and --svg-layers each give the artwork: give one"};
    const std::string way = !art.pictures.empty() ? "--art" : !art.key.empty() ? "--colours" : "--svg-layers";
    if (options.layerGiven)
        throw UsageError{way + " names each layer: give no --layer with it"};
    if (options.pads)
        throw UsageError{"--pads makes the copper of one layer pads: give it --layer F.Cu or B.Cu, not " + way};
    if (options.text)
        throw UsageError{way + " reads pictures, not --text"};
    if (!art.pictures.empty()) {
        if (!options.pictures.empty())
            throw UsageError{"--art gives every picture: give no PICTURE beside it"};
        if (!options.output)
            throw UsageError{"--art needs -o: an artwork of several pictures has no one name to write to"};
        return;
    }
    if (options.pictures.size() != 1)
        throw UsageError{way + " takes one picture, not " + std::to_string(options.pictures.size())};
    if (!art.key.empty() && (options.thresholdGiven || options.artwork.negative))
        throw UsageError{std::string(options.thresholdGiven ? "--threshold" : "--negative") +
                         " does not go with --colours: the key decides which pixels go to which layer"};
    if (art.svgLayers) {
        std::string extension = ExtensionOf(options.pictures.front());
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension != "svg")
            throw UsageError{"--svg-layers reads the Inkscape layers of an SVG picture, not " +
                             options.pictures.front()};
    }
}

// --halftone and --cell beside the other options: one grey picture, or one layer of an --art artwork.
void CheckHalftone(const Options& options)
{
    if (options.cellNm && !options.halftone)
        throw UsageError{"--cell goes with --halftone"};
    if (!options.halftone)
        return;
    const LayeredArt& art = options.layered;
    if (!art.key.empty() || art.svgLayers)
        throw UsageError{std::string("--halftone prints a grey picture: ") +
                         (art.svgLayers ? "--svg-layers" : "--colours") + " has none behind a layer"};
    if (options.halftoneLayer && art.pictures.empty())
        throw UsageError{"--halftone " + std::string(ArtLayerName(*options.halftoneLayer)) +
                         " names a layer of --art: give the artwork with --art, or --halftone alone for one picture"};
    if (!art.pictures.empty()) {
        if (!options.halftoneLayer)
            throw UsageError{"--halftone with --art names the layer printed as a half-tone: --halftone F.SilkS"};
        const auto named = std::find_if(art.pictures.begin(), art.pictures.end(),
                                        [&](const auto& item) { return item.first == *options.halftoneLayer; });
        if (named == art.pictures.end())
            throw UsageError{"--halftone " + std::string(ArtLayerName(*options.halftoneLayer)) +
                             " names no layer of --art"};
    }
    if (options.pads)
        throw UsageError{"--halftone is made of circles and outlines: not --pads"};
    if (options.shapes == ShapeKind::Tracks)
        throw UsageError{"--halftone is made of circles and outlines: not --shapes tracks"};
    if (options.curves)
        throw UsageError{"--halftone is made of circles and outlines: not --shapes curves"};
    if (options.text)
        throw UsageError{"--halftone prints a grey picture, not --text"};
    if (options.thresholdGiven && art.pictures.empty())
        throw UsageError{"--threshold does not go with --halftone: every grey is printed"};
    if (options.crop)
        throw UsageError{"--crop cuts to the ink: not with --halftone, whose picture is all grey"};
    if (options.mask)
        throw UsageError{"--halftone is written on one layer: give the mask its own with --layer, not --mask"};
}

}  // namespace

namespace {

// Text that is not UTF-8 is refused, naming the byte (from 1) where the first thing that is no character starts:
// it would otherwise be drawn as the replacement character.
std::string_view Utf8Text(std::string_view option, std::string_view text)
{
    const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char lead = byte(at);
        const std::size_t length = lead < 0x80                    ? 1
                                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
        const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        bool whole = length != 0 && at + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k)
            whole = k == 1 ? byte(at + 1) >= low && byte(at + 1) <= high : (byte(at + k) & 0xC0) == 0x80;
        if (!whole) {
            char shown[8];
            std::snprintf(shown, sizeof shown, "0x%02X", lead);
            throw UsageError{std::string(option) + " is not UTF-8 at byte " + std::to_string(at + 1) + " (" + shown +
                             ")"};
        }
        at += length;
    }
    return text;
}

}  // namespace

namespace {

// The arguments read one at a time: the one in hand, whether it is an option of a name, and its value.
class Arguments {
public:
    Arguments(int argc, char** argv) : argc_(argc), argv_(argv) {}
    bool next()
    {
        if (++i_ >= argc_)
            return false;
        argument = argv_[i_];
        return true;
    }
    // The option's value: after its '=', else the next argument.
    std::string_view value(std::string_view name)
    {
        if (argument.size() > name.size() && argument[name.size()] == '=')
            return argument.substr(name.size() + 1);
        if (i_ + 1 >= argc_)
            throw UsageError{"option " + std::string(name) + " needs a value"};
        return argv_[++i_];
    }
    // Whether the argument is the option, alone or (a long one) with "=value".
    bool is(std::string_view name) const
    {
        return argument == name || (name.starts_with("--") && argument.starts_with(name) &&
                                    argument.size() > name.size() && argument[name.size()] == '=');
    }

    // The argument after this one, where there is one, without taking it.
    std::optional<std::string_view> following() const
    {
        if (i_ + 1 >= argc_)
            return std::nullopt;
        return std::string_view(argv_[i_ + 1]);
    }
    // Takes the argument after this one as this one's value.
    std::string_view take() { return argv_[++i_]; }

    std::string_view argument;

private:
    int argc_;
    char** argv_;
    int i_ = 0;
};

// The options of what the board is: its layer and width, format and shapes, size and curves, KiCad's and DXF's
// forms. False for any other argument.
bool ReadBoardOption(Arguments& in, Options& options)
{
    if (in.is("--layer")) {
        options.settings.layer = ParseLayer(in.value("--layer"));
        options.layerGiven = true;
    } else if (in.is("--width")) {
        options.settings.width = ParseWidth(in.value("--width"));
    } else if (in.is("--format")) {
        options.format = ParseFormat(in.value("--format"));
    } else if (in.is("--jobs")) {
        options.jobs = ParseJobs(in.value("--jobs"));
    } else if (in.is("--shapes")) {
        const std::string_view text = in.value("--shapes");
        options.shapes = ParseShapes(text);
        options.curves = text == "curves";
    } else if (in.is("--outline")) {
        const std::string_view text = in.value("--outline");
        if (text != "curves" && text != "exact")
            throw UsageError{"unknown outline '" + std::string(text) + "' (curves or exact)"};
        options.outlineCurves = text == "curves";
    } else if (in.is("--tolerance")) {
        options.tolerance = std::string(in.value("--tolerance"));
    } else if (in.is("--pitch") || in.is("--size") || in.is("--dpi")) {
        const std::string_view option = in.is("--pitch") ? "--pitch" : in.is("--size") ? "--size" : "--dpi";
        // An SVG picture takes --size beside a pitch: the width it is drawn to, at that pitch.
        if (option == "--size" ? options.sizeNm.has_value() : options.size.kind != SizeChoice::Kind::Width)
            throw UsageError{"--pitch, --size and --dpi each give the size: give one"};
        const std::string_view text = in.value(option);
        if (option == "--dpi")
            options.size = {SizeChoice::Kind::Dpi, 0, ParseDpi(text)};
        else if (option == "--pitch")
            options.size = {SizeChoice::Kind::Pitch, ParseSizeLength(option, text), 0};
        else
            options.sizeNm = ParseSizeLength(option, text);
    } else if (in.is("--kicad")) {
        options.kicad = ParseKiCad(in.value("--kicad"));
    } else if (in.is("--pads")) {
        options.pads = std::string(in.value("--pads"));
    } else if (in.is("--net")) {
        options.net = std::string(in.value("--net"));
    } else if (in.is("--dxf")) {
        options.dxf = ParseDxf(in.value("--dxf"));
    } else {
        return false;
    }
    return true;
}

// The options of the art: how the picture's ink is read, the layers of an artwork, the crop and the mask, the
// board maker's rules. False for any other argument.
bool ReadArtOption(Arguments& in, Options& options)
{
    const std::string_view argument = in.argument;
    if (in.is("--threshold")) {
        options.artwork.threshold = ParseThreshold(in.value("--threshold"));
        options.thresholdGiven = true;
    } else if (argument == "--negative") {
        options.artwork.negative = true;
    } else if (argument == "--mirror") {
        options.artwork.mirror = true;
    } else if (in.is("--art")) {
        const auto [layer, picture] = ParseArtItem(in.value("--art"));
        for (const auto& given : options.layered.pictures)
            if (given.first == layer)
                throw UsageError{"--art names " + std::string(KiCadLayerName(layer)) + " twice: one picture a layer"};
        options.layered.pictures.emplace_back(layer, picture);
    } else if (in.is("--colours") || in.is("--colors")) {
        if (!options.layered.key.empty())
            throw UsageError{"--colours is given twice"};
        options.layered.key = ParseColourKey(in.value(in.is("--colours") ? "--colours" : "--colors"));
    } else if (argument == "--svg-layers") {
        options.layered.svgLayers = true;
    } else if (argument == "--crop") {
        options.crop = true;
    } else if (argument == "--mask") {
        options.mask = true;
    } else if (in.is("--fab")) {
        options.fab = ParseFab(in.value("--fab"));
    } else if (in.is("--mask-margin")) {
        options.maskMargin = ParseMaskMargin(in.value("--mask-margin"));
    } else if (argument == "--strict") {
        options.strict = true;
    } else {
        return false;
    }
    return true;
}

// The options of a half-tone: the layer it prints, and its cell. False for any other argument.
bool ReadHalftoneOption(Arguments& in, Options& options)
{
    if (in.is("--halftone")) {
        // A layer may follow: as --halftone=LAYER, or as the next argument where that names a layer.
        if (in.argument.size() > std::string_view("--halftone").size()) {
            const std::string_view name = in.value("--halftone");
            options.halftoneLayer = LayerOfArtName(name);
            if (!options.halftoneLayer)
                throw UsageError{"--halftone takes a layer of --art, not '" + std::string(name) + "'"};
        } else if (const std::optional<std::string_view> next = in.following(); next && LayerOfArtName(*next)) {
            options.halftoneLayer = LayerOfArtName(in.take());
        }
        options.halftone = true;
    } else if (in.is("--cell")) {
        options.cellNm = ParseLengthOption(in.value("--cell"), 100 * kNanometresPerMm,
                                           "--cell takes a length up to 100mm, a number with mm, mil or in");
    } else {
        return false;
    }
    return true;
}

// The options of lettering and of the files written. False for any other argument.
bool ReadLetteringOrFileOption(Arguments& in, Options& options)
{
    const std::string_view argument = in.argument;
    if (in.is("--text")) {
        if (options.text)
            throw UsageError{"--text is given twice"};
        options.text = std::string(Utf8Text("--text", in.value("--text")));
    } else if (in.is("--font")) {
        options.font = std::string(in.value("--font"));
    } else if (in.is("--font-file")) {
        options.fontFile = std::string(in.value("--font-file"));
    } else if (in.is("--height")) {
        options.heightNm = ParseHeight(in.value("--height"));
    } else if (argument == "-o" || in.is("--output")) {
        options.output = std::string(in.value(argument == "-o" ? "-o" : "--output"));
    } else if (argument == "--force" || argument == "-f") {
        options.force = true;
    } else if (argument == "--quiet" || argument == "-q") {
        options.quiet = true;
    } else {
        return false;
    }
    return true;
}

// What the options ask together: a picture of holes alone as its artwork's Drills layer, and the refusals of
// options that do not go together.
void CheckOptionsTogether(Options& options)
{
    if (options.layerGiven && options.settings.layer == kDrills && !options.layered.any()) {
        // A picture of holes alone: an artwork of its Drills layer.
        if (options.pictures.size() != 1 || options.text)
            throw UsageError{"--layer Drills takes one picture of holes"};
        options.layered.pictures.emplace_back(kDrills, options.pictures.front());
        options.pictures.clear();
        options.settings.layer = Options{}.settings.layer;
        options.layerGiven = false;
    }
    CheckLayeredArt(options);
    if (options.text && !options.pictures.empty())
        throw UsageError{"--text draws lettering instead of a picture: give no PICTURE with it"};
    if (options.font && options.fontFile)
        throw UsageError{"--font and --font-file both name the font: give one"};
    if (!options.text && (options.font || options.fontFile || options.heightNm))
        throw UsageError{std::string(options.font ? "--font" : options.fontFile ? "--font-file" : "--height") +
                         " goes with --text"};
    if (options.font && options.font->empty())
        throw UsageError{"--font needs a family name"};
    if (options.fontFile && options.fontFile->empty())
        throw UsageError{"--font-file needs a file name"};
    if (options.strict && !options.fab)
        throw UsageError{"--strict goes with --fab"};
    CheckHalftone(options);
    if (options.maskMargin && !options.mask)
        throw UsageError{"--mask-margin goes with --mask"};
    if (options.text)
        options.pictures.emplace_back(kLetteringName);
    if (!options.layered.pictures.empty())
        options.pictures.push_back(options.layered.pictures.front().second);  // what messages name
    if (options.pictures.empty())
        throw UsageError{"no picture given"};
    if (options.output && options.output->empty())
        throw UsageError{"-o needs a file name"};
    if (options.output && options.pictures.size() > 1)
        throw UsageError{"-o takes one picture, not " + std::to_string(options.pictures.size())};
}

}  // namespace

std::optional<Options> ParseArguments(int argc, char** argv)
{
    Options options;
    bool picturesOnly = false;
    Arguments in(argc, argv);
    while (in.next()) {
        const std::string_view argument = in.argument;
        if (picturesOnly || argument == "-" || !argument.starts_with("-")) {
            options.pictures.emplace_back(argument);
        } else if (argument == "--") {
            picturesOnly = true;
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(Usage().c_str(), stdout);
            return std::nullopt;
        } else if (argument == "--version") {
            std::puts("tessoval-convert 2.0");
            return std::nullopt;
        } else if (!ReadBoardOption(in, options) && !ReadArtOption(in, options) &&
                   !ReadHalftoneOption(in, options) && !ReadLetteringOrFileOption(in, options)) {
            throw UsageError{"unknown option '" + std::string(argument) + "'"};
        }
    }
    CheckOptionsTogether(options);
    return options;
}

namespace {

// A picture's conversion as the options begin it: its output (an explicit -o as it stands, with the format it
// names unless --format says otherwise; otherwise the picture's name with the format's extension) and its
// request's format, artwork, shapes, crop and mask.
Conversion ConversionBegun(const Options& options, const std::string& picture)
{
    Conversion conversion;
    conversion.picture = picture;
    conversion.lettering = options.text.has_value();
    OutputFormat format = options.format.value_or(OutputFormat::Protel);
    if (options.output) {
        conversion.output = *options.output;
        if (!options.format && conversion.output != "-")
            format = FormatOfFileName(conversion.output).value_or(OutputFormat::Protel);
    } else {
        conversion.output = ChangeFileExt(picture, std::string(FormatExtension(format)));
    }
    conversion.request = BoardRequest{options.settings};
    conversion.request.format = format;
    conversion.request.artwork = options.artwork;
    conversion.request.jobs = options.jobs;
    conversion.request.name = conversion.output == "-" ? picture : conversion.output;
    conversion.request.shapes =
        options.shapes.value_or(InfoOf(format).shapes.outlines ? ShapeKind::Outlines : ShapeKind::Tracks);
    conversion.request.crop = options.crop;
    conversion.request.mask = options.mask;
    return conversion;
}

// The mask opening's margin: --mask-margin, else the --fab maker's expansion, for exact outlines in one file.
void PlanMaskMargin(const Options& options, Conversion& conversion)
{
    const OutputFormat format = conversion.request.format;
    // A Gerber set's mask file is the copper itself: the maker grows it by its own rule.
    if (InfoOf(format).mask == HeldIn::Set && options.maskMargin && *options.maskMargin > 0)
        throw UsageError{"--mask-margin grows the opening in KiCad, SVG and DXF files: a Gerber set's mask is "
                         "the copper, grown by the board maker"};
    // Curves' mask is their own chords: a maker's expansion is left to the maker there.
    if (options.curves && options.maskMargin && *options.maskMargin > 0)
        throw UsageError{"--mask-margin grows exact outlines: not with --shapes curves"};
    if (options.mask && conversion.request.shapes == ShapeKind::Outlines && InfoOf(format).mask != HeldIn::Set)
        conversion.request.maskMargin =
            options.maskMargin.value_or(options.fab && !options.curves ? DefaultMaskMargin(*options.fab) : 0);
    else if (options.maskMargin && *options.maskMargin > 0)
        throw UsageError{"--mask-margin grows outlines: use --shapes outlines"};
}

// What sizes the board: --pitch, --dpi or --size for a bitmap's pixels, --size the width an SVG drawing is drawn
// to.
void PlanSize(const Options& options, Conversion& conversion)
{
    const std::string& picture = conversion.picture;
    // The picture readers take the extension in any case: "logo.SVG" is drawn at a pitch too.
    std::string extension = ExtensionOf(picture);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool drawing = !conversion.lettering && extension == "svg";
    conversion.drawing = drawing;
    // A drawing is drawn to the width of --size at the pitch; a bitmap's pixels are sized by one of them.
    conversion.request.size = options.size;
    if (options.sizeNm) {
        if (conversion.lettering)
            throw UsageError{"--size does not size lettering: give it --height, and --pitch or --dpi"};
        if (drawing)
            conversion.drawnWidthNm = options.sizeNm;
        else if (options.size.kind != SizeChoice::Kind::Width)
            throw UsageError{"--pitch, --size and --dpi each give the size: give one"};
        else
            conversion.request.size = {SizeChoice::Kind::Size, *options.sizeNm, 0};
    }
}

// What the format cannot hold whatever the picture: a usage error before any picture is read.
void RefuseWhatTheFormatCannotHold(const Options& options, const Conversion& conversion)
{
    const OutputFormat format = conversion.request.format;
    if (InfoOf(format).oldBoardLayers && options.settings.layer > kOldBoardLayers)
        throw UsageError{"Layer " + std::to_string(options.settings.layer) + " has no Protel layer"};
    // Gerber holds one layer a file: the mask, or an artwork of several layers, is a set of files.
    const std::vector<LayerCode> named = LayersNamed(options.layered);
    const FormatInfo& row = InfoOf(format);
    const bool gerberSet =
        (row.mask == HeldIn::Set && options.mask) ||
        (row.layers == HeldIn::Set && (options.layered.svgLayers || named.size() > 1)) ||
        (row.drills == HeldIn::Set && std::find(named.begin(), named.end(), kDrills) != named.end());
    if (gerberSet && conversion.output == "-")
        throw UsageError{"A Gerber set is one file a layer: give -o a name, not -"};
    const bool sized = options.sizeNm || options.size.kind != SizeChoice::Kind::Width;
    if (sized && !InfoOf(format).shapes.outlines)
        throw UsageError{std::string(SizeOptionName(options)) + " needs outlines: choose --format " +
                         OutlineFormatNames()};
    if (sized && conversion.request.shapes == ShapeKind::Tracks)
        throw UsageError{"Tracks are one width apart: choose the size with --width, or use --shapes outlines"};
    if (options.kicad && InfoOf(format).form != FileForm::KiCadRelease)
        throw UsageError{"--kicad chooses the form of a KiCad footprint or board: it goes with " +
                         FormatNamesWhere([](const FormatInfo& row) { return row.form == FileForm::KiCadRelease; },
                                          " and ") +
                         ", not " + std::string(InfoOf(format).name)};
    if (options.dxf && InfoOf(format).form != FileForm::DxfVersion)
        throw UsageError{"--dxf chooses the version of a DXF drawing: it goes with " +
                         FormatNamesWhere([](const FormatInfo& row) { return row.form == FileForm::DxfVersion; },
                                          " and ") +
                         ", not " + std::string(InfoOf(format).name)};
}

// An artwork's layers, KiCad's and DXF's forms, pads and net, and the curves with their tolerance.
void PlanLayersAndCurves(const Options& options, Conversion& conversion)
{
    conversion.layered = options.layered.any();
    if (conversion.layered) {
        conversion.drawnWidthNm.reset();
        // The board maker keeps its silkscreen this far from an opening.
        if (options.fab)
            conversion.request.silkClearance = options.fab->silkToOpening.value_or(0);
        try {
            CheckLayeredRequest(LayersNamed(options.layered), conversion.request);
        } catch (const BoardError& error) {
            throw UsageError{error.what()};
        }
    }
    if (options.halftone) {
        // A half-tone is circles and outlines: a format of tracks alone cannot hold it.
        const OutputFormat format = conversion.request.format;
        if (!InfoOf(format).shapes.outlines)
            throw UsageError{std::string(InfoOf(format).aFile) + " cannot hold a half-tone: choose --format " +
                             OutlineFormatNames()};
        conversion.request.shapes = ShapeKind::Outlines;
        const LayerCode layer = options.halftoneLayer.value_or(options.settings.layer);
        conversion.request.halftone = HalftoneRules(layer, options.fab, options.cellNm);
        if (options.halftoneLayer)
            conversion.request.halftoneLayer = layer;
        if (const std::optional<std::string> fault = HalftoneFault(conversion.request))
            throw UsageError{*fault};
    }
    conversion.request.kicad = options.kicad;
    conversion.request.pads = options.pads;
    conversion.request.net = options.net;
    conversion.request.dxf = options.dxf.value_or(DxfForm::R12);
    // Layers must register: in an artwork, --shapes curves fits the board outline alone, as --outline curves
    // does, and every other layer stays exact.
    conversion.request.curves.art = options.curves && !conversion.layered;
    conversion.request.curves.outline = options.outlineCurves || (options.curves && conversion.layered);
    if (options.tolerance) {
        if (conversion.request.shapes == ShapeKind::Tracks)
            throw UsageError{"--tolerance goes with curves: use --shapes curves"};
        if (!options.curves && !options.outlineCurves)
            throw UsageError{"--tolerance goes with curves: exact outlines have none; use --shapes curves or "
                             "--outline curves"};
        const CurveChoice tolerance = [&] {
            try {
                return ParseTolerance(*options.tolerance, conversion.request.size, options.settings.width);
            } catch (const SizeError& error) {
                throw UsageError{error.what()};
            }
        }();
        conversion.request.curves.toleranceNm = tolerance.toleranceNm;
        conversion.request.curves.tolerancePixels = tolerance.tolerancePixels;
    }
}

// The conversion of one picture, its request checked as far as it can be without the picture.
Conversion PlanConversion(const Options& options, const std::string& picture)
{
    Conversion conversion = ConversionBegun(options, picture);
    PlanMaskMargin(options, conversion);
    PlanSize(options, conversion);
    RefuseWhatTheFormatCannotHold(options, conversion);
    PlanLayersAndCurves(options, conversion);
    try {
        CheckShapesAndMask(conversion.request);
    } catch (const BoardError& error) {
        throw UsageError{error.what()};
    }
    return conversion;
}

}  // namespace

// The board of each picture (PlanConversion). Two pictures that would write one file (by the file's identity, not
// the name's text) are refused before anything is written.
std::vector<Conversion> PlanConversions(const Options& options)
{
    std::vector<Conversion> conversions;
    for (const std::string& picture : options.pictures)
        conversions.push_back(PlanConversion(options, picture));
    std::map<FileIdentity, const Conversion*> writers;
    for (const Conversion& conversion : conversions) {
        auto [earlier, added] = writers.emplace(IdentityOfOutput(conversion.output), &conversion);
        if (!added)
            throw UsageError{earlier->second->picture + " and " + conversion.picture + " would both write " +
                             conversion.output};
    }
    return conversions;
}

}  // namespace tessoval::cli
