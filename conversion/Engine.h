// The engine: a picture's tracks written out as a board, the one way every caller converts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "conversion/BoardFacts.h"
#include "conversion/Extraction.h"
#include "platform/io/OutputSink.h"
#include "settings/Values.h"

namespace tessoval {

// What the engine reads: a picture's ink, 64 columns to a word.
class InkPicture {
public:
    virtual ~InkPicture() = default;
    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
    // Columns 64k .. 64k+63 of the row (0 <= row < height) as ink bits, column 64k in the most significant bit;
    // columns at or past the width are 0. May throw (a picture with no pixels to read): the conversion ends there.
    virtual std::uint64_t inkWord(int row, int word) const = 0;
    // The same ink as packed rows, where the picture holds it so and reading it cannot fail: the engine then
    // reads the words in place instead of asking for each.
    virtual std::optional<PackedInk> packedInk() const { return std::nullopt; }
};

// The board file kinds the engine writes.
enum class OutputFormat { Protel, KiCad, Svg };

// The format's own extension: ".Pcb", ".kicad_mod", ".svg".
std::string_view ExtensionOf(OutputFormat format);
// The format named "protel", "kicad" or "svg" (in any letter case), or nothing.
std::optional<OutputFormat> FormatNamed(std::string_view name);
// The format whose extension the file name ends in (in any letter case), or nothing.
std::optional<OutputFormat> FormatOfFileName(std::string_view fileName);

// A board that its format cannot hold: "Width 0 cannot be drawn", "Layer 13 has no KiCad layer", "Picture is too
// large for a KiCad footprint at this width".
class BoardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What to make of a picture.
struct BoardRequest {
    BoardRequest() = default;
    explicit BoardRequest(ConversionSettings settings) : settings(settings) {}
    BoardRequest(ConversionSettings settings, OutputFormat format, std::string name = {}, ArtworkOptions artwork = {})
        : settings(settings), format(format), artwork(artwork), name(std::move(name))
    {
    }

    ConversionSettings settings;
    OutputFormat format = OutputFormat::Protel;
    ArtworkOptions artwork;  // applied to the picture before its tracks are found
    std::string name;        // what the board calls itself where its format names it (a KiCad footprint name)
    int jobs = 1;            // threads that may find runs and format text; 1 does all on the caller's thread
};

struct BoardSummary {
    std::uint64_t tracks = 0;
    std::uint64_t bytes = 0;  // handed to the sink by this conversion
    TrackExtent extent;       // of the tracks written
};

// Hears each new percentage 0..100 once, before the tracks found at it.
using PercentListener = std::function<void(int percent)>;

// Throws BoardError when the request's format cannot hold the board of a picture `width` x `height` pixels:
// KiCad and SVG draw widths 1..99 only; KiCad has no layer for codes outside 1..12, and a footprint reaches at
// most 1500 mm from its origin. The Protel board holds every request.
void CheckBoardRequest(std::int32_t width, std::int32_t height, const BoardRequest& request);

// Writes the board of `picture` into `sink` and flushes it: the header, every track (rows top to bottom, left to
// right, then columns left to right, top to bottom) and the end, in the request's format, of the picture as the
// artwork options make it (the threshold is the picture's own ink test; negative and mirror are applied here).
// The sink stays the caller's to close. A request its format cannot hold throws BoardError before anything is
// written. An exception from the picture or the sink ends the conversion; whatever was handed to the sink before
// it stays there.
BoardSummary WriteBoard(const InkPicture& picture, const BoardRequest& request, OutputSink& sink,
                        const PercentListener& onPercentChange = {});

// A part of a picture in pixels: columns left .. left + width - 1, rows top .. top + height - 1.
struct PictureArea {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

using TrackListener = std::function<void(const Track&)>;

// The tracks WriteBoard writes for the same picture and request, handed on in the same order instead of written.
// With an area, only the rows and 64-column words around it are read: every track that reaches into the area is
// handed on, whole or cut short no nearer to it than three pixels, and some that do not may come too. An
// exception from the picture or the listener ends the reading.
void VisitTracks(const InkPicture& picture, const BoardRequest& request, const TrackListener& onTrack,
                 const std::optional<PictureArea>& area = std::nullopt);

// The same board, the picture read one pixel at a time through the plain algorithm, every artwork option (the
// threshold included) applied to its pixels: the slow path that the fast one is measured against, and the way to
// read a picture that only answers per pixel.
BoardSummary WriteBoardPixelByPixel(const PixelSource& picture, const BoardRequest& request, OutputSink& sink,
                                    const PercentListener& onPercentChange = {});

}  // namespace tessoval
