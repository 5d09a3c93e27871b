// The artwork options kept between runs in options.conf beside the settings file, so that the settings file itself
// stays as it always was, and the 文字 dialog's text, font and height_mm. Its form is the one Qt's settings class
// wrote, so that old files read back the same: a [General] section of key=value lines in the order of their keys,
// any other sections after it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <utility>
#include <vector>

#include "engine/EngineTypes.h"
#include "pictures/Artwork.h"
#include "settings/Values.h"

namespace tessoval {

// options.conf in the folder of the settings file at `settingsPath`.
std::string OptionsFilePath(const std::string& settingsPath);

// The options the file holds; a missing file, key or value that is not one the file writes ("true", "false", a
// whole number 0..255) gives that option's default. Only a regular file is read (links followed): a FIFO, a device
// or a folder of that name gives the defaults at once, never waited on.
ArtworkOptions ReadArtworkOptions(const std::string& path);

// Writes every option, keeping the file's other keys and sections (a file that is there but cannot be read whole
// is not written over), through a temporary file that replaces the old
// one only when whole; a symbolic link's target is replaced and the link kept, and the folder is made when missing.
// A name that leads to anything but a regular file is neither read nor written. Returns false when the file was
// not written.
bool WriteArtworkOptions(const std::string& path, const ArtworkOptions& options);

// The most characters of text the 文字 dialog keeps: with every character's escapes the file stays far below the
// size it is read back at (1 MiB).
inline constexpr std::size_t kLongestLetteringText = 10000;
// The characters of UTF-8 text.
std::size_t LetteringCharacters(std::string_view text);

// The 文字 dialog's values.
struct LetteringChoice {
    std::string text;       // UTF-8; lines apart at '\n'
    std::string font;       // the family; empty: the default font
    double heightMm = 5.0;  // the em square, 0.5 .. 500 in steps of 0.1
    bool operator==(const LetteringChoice&) const = default;
};

// The values the file holds; a missing key gives that value's default, a height outside 0.5 .. 500 (or not a
// number) 5 mm, a text longer than kLongestLetteringText none.
LetteringChoice ReadLetteringChoice(const std::string& path);
// Writes the three values; returns false when the file could not be written, or the text is longer than
// kLongestLetteringText.
bool WriteLetteringChoice(const std::string& path, const LetteringChoice& choice);

// The preview bar's choices: the format the preview draws and the Save dialog proposes, and what a board of a
// format that holds them is made of.
struct BoardChoices {
    OutputFormat format = OutputFormat::Protel;
    ShapeKind shapes = ShapeKind::Outlines;  // where the format holds both
    int sizeHundredths = 0;                  // the picture's width in 0.01 mm, 0..100000; 0: one width a pixel
    bool mask = false;                       // the copper's mask opening, on layers 1 and 6
    bool crop = false;                       // the picture cut to its ink
    std::string fab = {};                    // 板厂: the board maker whose rules are checked; empty: none
    int maskMarginMicrons = -1;              // 外扩: the opening beyond the copper, 0..1000 µm; -1: the maker's
    // Initialised, so that a brace list of the choices above stays complete.
    std::string pads = {};  // 焊盘: KiCad's copper regions as pads of this number, on layers 1 and 6; empty: off
    std::string net = {};   // 网络: a KiCad board's net of the pads; empty: none
    bool curves = false;    // 平滑: outlines fitted with curves, kept as shapes=curves
    bool halftone = false;  // 半色调: the picture's greys printed as a half-tone, where the format holds one
    int cellMicrons = 0;    // the half-tone's cell, 10..100000 µm in steps of 10; 0: the screen's default
    bool operator==(const BoardChoices&) const = default;
};

// The choices the file holds (keys format, shapes (tracks, outlines or curves), size_mm, mask, crop, fab,
// mask_margin_mm, pads, net, halftone, cell_mm); a missing key or a value the file does not write (a maker it does not know, a margin
// outside 0..1 mm, a pad number or a net's name the converter would refuse) gives that choice's default.
BoardChoices ReadBoardChoices(const std::string& path);
// Writes the seven keys; returns false when the file could not be written.
bool WriteBoardChoices(const std::string& path, const BoardChoices& choices);

// How the picture becomes layers (图层): one layer, the parameters dialog's, as always; the picture's colours, a
// layer (or none) for each; an SVG's Inkscape layers named as board layers; a picture chosen for each layer.
enum class LayerWay { Single, Colours, SvgLayers, Files };

struct LayerChoice {
    LayerWay way = LayerWay::Single;
    // 按颜色: the colour table as last shown, a colour's layers each (none: empty); kept by colour, so that a
    // picture of like colours finds them again.
    std::vector<ColourItem> colours = {};
    // 按文件: a picture a layer, in the table's order.
    std::vector<std::pair<LayerCode, std::string>> files = {};
    bool operator==(const LayerChoice&) const = default;
};

// The choice the file holds (keys layers: single, colours, svg or files; layer_colours: a colour key as the
// converter's --colours takes it; layer_files: LAYER=PICTURE lines); a missing key, or one that does not parse,
// gives 单层 and no table.
LayerChoice ReadLayerChoice(const std::string& path);
// Writes the three keys; returns false when the file could not be written.
bool WriteLayerChoice(const std::string& path, const LayerChoice& choice);

// Everything the desktop program keeps in the file.
struct StoredOptions {
    ArtworkOptions artwork;
    LetteringChoice lettering;
    BoardChoices board;
    LayerChoice layers = {};
    bool operator==(const StoredOptions&) const = default;
};

struct OptionsFileRead {
    StoredOptions values;
    // For a file that is there but could not be read whole (larger than 1 MiB, not readable, ...), what to tell
    // the user: "The options file PATH cannot be read (why): ...". The values are then the defaults, and the file
    // is to be left as it is. A missing file, or a name that leads to anything but a regular file, gives the
    // defaults without a warning.
    std::optional<std::string> warning;
};

// The start-up's one read of the file.
OptionsFileRead ReadOptionsFile(const std::string& path);

// The close's one write: of the four groups (artwork options, the 文字 dialog's values, the preview bar's
// choices, 图层), those that differ in `now` from `before` are written, in one replacement that keeps the file's
// other keys and sections; nothing when none differs. Every write leaves alone a file that is there but cannot
// be read whole, and never makes one larger than it is read back at. Returns whether the file was written.
bool WriteChangedOptions(const std::string& path, const StoredOptions& before, const StoredOptions& now);

}  // namespace tessoval
