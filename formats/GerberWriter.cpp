// The layer's text.
#include "formats/GerberWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "shapes/DecimalText.h"
#include "formats/GerberSet.h"
#include "formats/LayerNames.h"

namespace tessoval {
namespace {

constexpr std::int64_t kProfileAperture = 100'000;  // 0.1 mm
// %FSLAX46Y46*%: four digits before the point, six after.
constexpr std::int64_t kLargestCoordinate = std::int64_t{9'999'999'999};

}  // namespace

void GerberWriter::check(const BoardLayout& layout)
{
    if (layout.mask)
        throw BoardError("A Gerber file holds one layer: write the mask with --layer " +
                         std::string(KiCadLayerName(MaskOf(layout.layer).value_or(kTopMask))));
    if (KiCadLayerName(layout.layer).empty())
        throw BoardError("Layer " + std::to_string(layout.layer) + " has no KiCad layer");
    if (!layout.outlines)
        RefuseWidthOutside(layout, 1, 99);
    if (std::int64_t{std::max(layout.width, layout.height)} * layout.pitch > kLargestCoordinate)
        throw BoardError("Picture is too large for a Gerber file at this pitch");
}

void GerberWriter::begin(const BoardLayout& layout)
{
    tracks_ = 0;
    apertures_.clear();
    apertureNow_ = 0;
    height_ = layout.height;
    pitch_ = layout.pitch;
    if (layout.outlines) {
        const std::int64_t pitch = layout.pitch;
        const std::int32_t height = layout.height;
        columns_.make(layout.width + 1, [pitch](char* out, std::int32_t column) {
            return std::to_chars(out, out + GridText::kLongest, column * pitch).ptr;
        });
        rows_.make(height + 1, [pitch, height](char* out, std::int32_t row) {
            return std::to_chars(out, out + GridText::kLongest, (height - row) * pitch).ptr;
        });
    }
    // Outlines on the board outline are drawn loops of a thin line; tracks there keep their width.
    profile_ = layout.layer == kBoardOutline && layout.outlines;
    std::string head = "%TF.GenerationSoftware,Tessoval,Tessoval,2.0*%\n";
    // A file of a set: its copper numbered among the set's, and a polarity on every layer, as its job file says.
    const bool ofSet = !layout.layers.empty();
    const std::string function =
        ofSet ? GerberSetFileFunction(layout.layer, layout.layers) : std::string(GerberFileFunction(layout.layer));
    if (!function.empty())
        head += "%TF.FileFunction," + function + "*%\n";
    const std::string_view polarity =
        ofSet ? GerberSetFilePolarity(layout.layer) : GerberFilePolarity(layout.layer);
    if (!polarity.empty())
        head += "%TF.FilePolarity," + std::string(polarity) + "*%\n";
    head += "%FSLAX46Y46*%\n%MOMM*%\n";
    if (layout.layer == kBoardOutline)
        head += "%TA.AperFunction,Profile*%\n";
    char number[24];
    const std::int64_t diameter = profile_ ? kProfileAperture : std::int64_t{layout.trackWidth} * 25'400;
    head += "%ADD10C,";
    head.append(number, PutDecimal(number, diameter, 6));
    head += "*%\n";
    if (layout.layer == kBoardOutline)
        head += "%TD*%\n";
    head += "G01*\nD10*\n";
    sink_.write(head);
}

void GerberWriter::put(std::int64_t x, std::int64_t y, std::string_view operation)
{
    // "X" and "Y", two coordinates of at most 20 digits, and the operation.
    char* const begin = sink_.reserve(42 + operation.size());
    char* out = begin;
    *out++ = 'X';
    out = std::to_chars(out, out + 20, x).ptr;
    *out++ = 'Y';
    out = std::to_chars(out, out + 20, y).ptr;
    std::memcpy(out, operation.data(), operation.size());
    sink_.commit(static_cast<std::size_t>(out + operation.size() - begin));
}

void GerberWriter::track(const Track& track)
{
    const std::int32_t column1 = track.column1;
    const std::int32_t row1 = track.row1;
    const std::int32_t column2 = track.column2;
    const std::int32_t row2 = track.row2;
    // A pixel's centre lies half a pitch inside its corner; tracks are one width apart, an even number of nm.
    const std::int64_t half = pitch_ / 2;
    const auto x = [&](std::int32_t column) { return column * pitch_ + half; };
    const auto y = [&](std::int32_t row) { return (height_ - row) * pitch_ - half; };
    if (column1 == column2 && row1 == row2) {
        put(x(column1), y(row1), "D03*\n");
    } else {
        put(x(column1), y(row1), "D02*\n");
        put(x(column2), y(row2), "D01*\n");
    }
    ++tracks_;
}

void GerberWriter::put(const GridPoint& point, std::string_view operation)
{
    char* const begin = sink_.reserve(2 + 2 * GridText::kLongest + operation.size());
    char* out = begin;
    *out++ = 'X';
    out = columns_.put(out, point.x);
    *out++ = 'Y';
    out = rows_.put(out, point.y);
    std::memcpy(out, operation.data(), operation.size());
    sink_.commit(static_cast<std::size_t>(out + operation.size() - begin));
}

void GerberWriter::drawn(const Loop& loop)
{
    if (loop.empty())
        return;
    put(loop.front(), "D02*\n");
    for (std::size_t i = 1; i < loop.size(); ++i)
        put(loop[i], "D01*\n");
    put(loop.front(), "D01*\n");
}

void GerberWriter::region(const Region& region)
{
    if (profile_) {
        drawn(region.outer);
        for (const Loop& hole : region.holes)
            drawn(hole);
        return;
    }
    sink_.write("G36*\n");
    drawn(fracture_(region));
    sink_.write("G37*\n");
}

void GerberWriter::drawn(const std::vector<CurvePoint>& points)
{
    if (points.empty())
        return;
    const std::int64_t top = height_ * pitch_;
    put(points.front().x, top - points.front().y, "D02*\n");
    for (std::size_t i = 1; i < points.size(); ++i)
        put(points[i].x, top - points[i].y, "D01*\n");
    put(points.front().x, top - points.front().y, "D01*\n");
}

void GerberWriter::curves(const CurveRegion& region)
{
    if (profile_) {
        for (const CurveLoop& loop : region.loops)
            drawn(loop.chords);
        return;
    }
    sink_.write("G36*\n");
    drawn(curveFracture_(region));
    sink_.write("G37*\n");
}

void GerberWriter::dot(const HalftoneDot& dot)
{
    if (dot.diameter != apertureNow_) {
        auto known = std::find_if(apertures_.begin(), apertures_.end(),
                                  [&](const auto& aperture) { return aperture.first == dot.diameter; });
        std::string text;
        if (known == apertures_.end()) {
            // D10 is the tracks' and the outline's; the dots' apertures follow it.
            const int code = 11 + static_cast<int>(apertures_.size());
            char number[24];
            text = "%ADD";
            text += std::to_string(code);
            text += "C,";
            text.append(number, PutDecimal(number, dot.diameter, 6));
            text += "*%\n";
            apertures_.emplace_back(dot.diameter, code);
            known = apertures_.end() - 1;
        }
        text += 'D';
        text += std::to_string(known->second);
        text += "*\n";
        sink_.write(text);
        apertureNow_ = dot.diameter;
    }
    put(dot.x, height_ * pitch_ - dot.y, "D03*\n");
}

void GerberWriter::end()
{
    sink_.write("M02*\n");
}

}  // namespace tessoval
