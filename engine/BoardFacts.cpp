// The board's size and the warnings about what board makers make.
#include "engine/BoardFacts.h"

#include <charconv>

#include "formats/Formats.h"
#include "shapes/Size.h"

namespace tessoval {
namespace {

std::string Decimal(std::int64_t value)
{
    char text[24];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Millimetres to two places from mil (1 mil = 0.0254 mm), rounded half up, without floating point.
std::string Millimetres(std::int64_t mil)
{
    const std::int64_t hundredths = (mil * 254 + 50) / 100;
    std::string fraction = Decimal(hundredths % 100);
    if (fraction.size() < 2)
        fraction.insert(0, 1, '0');
    return Decimal(hundredths / 100) + "." + fraction;
}

// A length in mil to hundredths, rounded half up, without trailing zeros: "2", "1.64".
std::string Mil(std::int64_t nanometres)
{
    const std::int64_t hundredths = (nanometres * 100 + kNanometresPerMil / 2) / kNanometresPerMil;
    std::string text = Decimal(hundredths / 100);
    const std::int64_t fraction = hundredths % 100;
    if (fraction != 0) {
        text += '.';
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0)
            text += static_cast<char>('0' + fraction % 10);
    }
    return text;
}

}  // namespace

std::string OutlineCountText(std::uint64_t regions, std::uint64_t holes, std::uint64_t corners)
{
    return Decimal(static_cast<std::int64_t>(regions)) + " regions, " + Decimal(static_cast<std::int64_t>(holes)) +
           " holes, " + Decimal(static_cast<std::int64_t>(corners)) + " corners";
}

std::string OutlineSizeText(std::int32_t width, std::int32_t height, std::int64_t pitch)
{
    return MillimetreText(std::int64_t{width} * pitch) + " x " + MillimetreText(std::int64_t{height} * pitch) +
           " mm at a pitch of " + MillimetreText(pitch) + " mm";
}

std::optional<std::string> StrokeWarning(std::int32_t strokePixels, std::int64_t pitch, LayerCode layer,
                                         OutputFormat format)
{
    const std::optional<int> minimum = CommonMinimumWidth(layer);
    const std::int64_t stroke = std::int64_t{strokePixels} * pitch;
    const std::int64_t least = std::int64_t{minimum.value_or(0)} * kNanometresPerMil;
    if (!minimum || strokePixels == 0 || stroke >= least)
        return std::nullopt;
    const char* kind = *minimum == 6 ? "an overlay" : "copper";
    return "Strokes are " + MillimetreText(stroke) + " mm (" + Mil(stroke) + " mil), narrower than the " +
           MillimetreText(least) + " mm (" + Mil(least) + " mil) that board makers commonly make on " + kind + " (" +
           LayerNameIn(layer, format) + ")";
}

BoardSize SizeOfBoard(const TrackExtent& extent, LineWidth width)
{
    if (extent.empty())
        return {};
    return {(std::int64_t{extent.right} - extent.left + 1) * width,
            (std::int64_t{extent.bottom} - extent.top + 1) * width};
}

std::string BoardSizeText(BoardSize size)
{
    return Decimal(size.width) + " x " + Decimal(size.height) + " mil (" + Millimetres(size.width) + " x " +
           Millimetres(size.height) + " mm)";
}

std::optional<int> CommonMinimumWidth(LayerCode layer)
{
    switch (layer) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 9: case 10:
        return 4;
    case 7: case 8:
        return 6;
    default:
        return std::nullopt;
    }
}

std::optional<std::string> WidthWarning(const ConversionSettings& settings, OutputFormat format)
{
    const std::optional<int> minimum = CommonMinimumWidth(settings.layer);
    if (!minimum || settings.width >= *minimum)
        return std::nullopt;
    const char* kind = *minimum == 6 ? "an overlay" : "copper";
    return "Tracks of " + Decimal(settings.width) + " mil are narrower than the " + Decimal(*minimum) +
           " mil that board makers commonly make on " + kind + " (" + LayerNameIn(settings.layer, format) + ")";
}

std::optional<std::string> EdgeCutsWarning(LayerCode layer)
{
    if (layer != kBoardOutline)
        return std::nullopt;
    return "Tracks on Edge.Cuts form no closed outline: KiCad cannot take them as the board's edge";
}

std::optional<std::string> NoInkWarning(std::uint64_t tracks, const ArtworkOptions& artwork)
{
    if (tracks != 0)
        return std::nullopt;
    const std::string threshold = std::to_string(artwork.threshold);
    // Negative ink is what is lighter than the threshold: raising it would only take more away.
    if (artwork.negative)
        return "No ink: no pixel is light enough at threshold " + threshold;
    if (artwork.threshold == 0)
        return "No ink: no pixel is black; try --threshold 128";
    return "No ink: no pixel is dark enough at threshold " + threshold;
}

std::optional<std::string> IslandsNote(std::uint64_t pads)
{
    if (pads < 2)
        return std::nullopt;
    return Decimal(static_cast<std::int64_t>(pads)) +
           " copper islands: KiCad lists them as unconnected until copper joins them";
}

}  // namespace tessoval
