// The converter's command line read into a plain value, and the conversions it asks for: one picture and where
// its board goes. Every fault of the command line is a UsageError, found before any picture is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/ArtworkTypes.h"
#include "engine/Engine.h"
#include "formats/FabRules.h"

namespace tessoval::cli {

// What lettering is called in messages and where its board goes by default.
constexpr const char* kLetteringName = "text";

// One thread per core, as far as the system tells.
int DefaultJobs();

struct Options {
    ConversionSettings settings{1, 1};
    std::optional<OutputFormat> format;
    ArtworkOptions artwork;
    int jobs = DefaultJobs();
    std::vector<std::string> pictures;
    std::optional<std::string> text;  // lettering to draw instead of pictures
    std::optional<std::string> font;
    std::optional<std::string> fontFile;
    std::optional<std::int64_t> heightNm;
    std::optional<std::string> output;
    std::optional<ShapeKind> shapes;
    bool curves = false;          // --shapes curves: outlines fitted with curves
    bool outlineCurves = false;   // --outline curves: the board outline (Edge.Cuts) alone fitted with curves
    std::optional<std::string> tolerance;  // --tolerance as given: a length, or pixels ("0.5px")
    std::optional<std::int32_t> kicad;  // --kicad: the KiCad release whose form is written
    std::optional<DxfForm> dxf;         // --dxf
    std::optional<std::string> pads;    // --pads: the number of the pads copper regions become
    std::optional<std::string> net;     // --net: the net of a board's pads
    SizeChoice size;  // the pitch of --pitch or --dpi; the width's without them
    std::optional<std::int64_t> sizeNm;  // --size: the picture's width, or the width an SVG picture is drawn to
    bool crop = false;
    bool mask = false;
    const FabPreset* fab = nullptr;         // --fab: the board maker whose rules the art is checked against
    std::optional<std::int64_t> maskMargin;  // --mask-margin in nm; the preset's expansion without it
    bool strict = false;                    // a conversion that breaks a rule writes nothing
    bool force = false;
    bool quiet = false;
    LayeredArt layered;         // --art, --colours, --svg-layers: one artwork on several layers
    // --halftone: the grey picture printed as a half-tone; with a layer, that --art layer's picture.
    bool halftone = false;
    std::optional<LayerCode> halftoneLayer;
    std::optional<std::int64_t> cellNm;  // --cell: the half-tone's cell in nm; the rules' default without it
    bool layerGiven = false;    // --layer was given
    bool thresholdGiven = false;
};

struct UsageError {
    std::string text;
};

// One picture and where its board goes.
struct Conversion {
    std::string picture;
    std::string output;  // "-" for standard output
    BoardRequest request;
    bool lettering = false;  // the picture is --text drawn, not a file
    bool drawing = false;    // an SVG picture, drawn at a pitch
    // The width in nm an SVG picture is drawn to (--size), its height in proportion; nothing for its own size.
    std::optional<std::int64_t> drawnWidthNm;
    bool layered = false;  // the artwork of several layers the options give, not one picture
};

// The usage text, with every format of the table.
std::string Usage();
// The options of the command line; nullopt when --help or --version has been answered.
std::optional<Options> ParseArguments(int argc, char** argv);
// The board of each picture: an explicit -o as it stands, with the format it names unless --format says
// otherwise; otherwise the picture's name with the format's extension. Two pictures that would write one file
// (by the file's identity, not the name's text) are refused before anything is written.
std::vector<Conversion> PlanConversions(const Options& options);

}  // namespace tessoval::cli
