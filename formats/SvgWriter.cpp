// The drawing's text.
#include "formats/SvgWriter.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "shapes/DecimalText.h"
#include "formats/LayerNames.h"

namespace tessoval {
namespace {

void Append(std::string& text, std::int64_t numerator, int decimals)
{
    char number[24];
    text.append(number, PutDecimal(number, numerator, decimals));
}

// A layer's group as Inkscape makes layers, named by KiCad's name for it. Where KiCad has none, the label is
// "layer N" and the id "layer_N", an id holding no blank.
std::string LayerGroup(LayerCode code, std::string_view paint)
{
    std::string name(ArtLayerName(code));
    std::string id = name;
    if (name.empty()) {
        const std::string number = std::to_string(code);
        name = "layer " + number;
        id = "layer_" + number;
    }
    return "<g id=\"" + id + "\" inkscape:label=\"" + name + "\" inkscape:groupmode=\"layer\" " + std::string(paint) +
           ">\n";
}

// How a group of outlines is painted. KiCad reads loops on Edge.Cuts as the board's outline: they are drawn, not
// filled.
std::string_view OutlinePaint(LayerCode code)
{
    return code == kBoardOutline ? "fill=\"none\" stroke=\"#000000\" stroke-width=\"0.1\"" : "fill=\"#000000\" stroke=\"none\"";
}

}  // namespace

void SvgWriter::nextLayer(LayerCode code)
{
    std::string text = "</g>\n";
    text += LayerGroup(code, outlines_ ? OutlinePaint(code) : std::string_view(trackPaint_));
    sink_.write(text);
}

void SvgWriter::begin(const BoardLayout& layout)
{
    tracks_ = 0;
    outlines_ = layout.outlines;
    maskGroup_.clear();
    inMask_ = false;
    if (outlines_) {
        pitch_ = layout.pitch;
        // Lines from -maskReach, where a grown mask reaches past the picture.
        reach_ = layout.maskReach;
        columns_.make(layout.width + 1 + 2 * reach_,
                      [this](char* out, std::int32_t c) { return PutDecimal(out, (c - reach_) * pitch_, 6); });
        rows_.make(layout.height + 1 + 2 * reach_,
                   [this](char* out, std::int32_t r) { return PutDecimal(out, (r - reach_) * pitch_, 6); });
        const std::int64_t w = std::int64_t{layout.width} * pitch_;
        const std::int64_t h = std::int64_t{layout.height} * pitch_;
        std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                           "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" version=\"1.1\" width=\"";
        Append(head, w, 6);
        head += "mm\" height=\"";
        Append(head, h, 6);
        head += "mm\" viewBox=\"0 0 ";
        Append(head, w, 6);
        head += ' ';
        Append(head, h, 6);
        head += "\">\n";
        const std::string_view paint = OutlinePaint(layout.layer);
        head += LayerGroup(layout.layer, paint);
        if (layout.mask)
            maskGroup_ = LayerGroup(*layout.mask, paint);
        sink_.write(head);
        return;
    }
    t_ = layout.trackWidth;
    const std::int64_t w = std::int64_t{layout.width} * t_;
    const std::int64_t h = std::int64_t{layout.height} * t_;
    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                       "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" version=\"1.1\" width=\"";
    Append(head, w * 254, 4);  // 1 mil = 0.0254 mm
    head += "mm\" height=\"";
    Append(head, h * 254, 4);
    head += "mm\" viewBox=\"0 0 ";
    Append(head, w, 0);
    head += ' ';
    Append(head, h, 0);
    head += "\">\n";
    std::string paint = "fill=\"none\" stroke=\"#000000\" stroke-width=\"";
    Append(paint, t_, 0);
    paint += "\" stroke-linecap=\"round\"";
    trackPaint_ = paint;
    head += LayerGroup(layout.layer, paint);
    if (layout.mask)
        maskGroup_ = LayerGroup(*layout.mask, paint);
    sink_.write(head);
}

void SvgWriter::track(const Track& track)
{
    // The centre of the pixel at column c, row r lies at ((c + 1/2) t, (r + 1/2) t) mil: (2c + 1) t 5 tenths.
    const auto at = [this](std::int32_t line) { return (2 * std::int64_t{line} + 1) * t_ * 5; };
    char* const begin = sink_.reserve(48 + 4 * 22);
    char* out = begin;
    auto put = [&out](std::string_view text) {
        for (char c : text)
            *out++ = c;
    };
    put("<line x1=\"");
    out = PutDecimal(out, at(track.column1), 1);
    put("\" y1=\"");
    out = PutDecimal(out, at(track.row1), 1);
    put("\" x2=\"");
    out = PutDecimal(out, at(track.column2), 1);
    put("\" y2=\"");
    out = PutDecimal(out, at(track.row2), 1);
    put("\"/>\n");
    sink_.commit(static_cast<std::size_t>(out - begin));
    if (!inMask_)
        ++tracks_;
}

void SvgWriter::region(const Region& region)
{
    // Corner (c, r) at (c p, r p) nm: in mm, six decimals are exact, copied from the grid lines' text. The loops
    // turn at every corner, so they go alternately across and down: H and V give each corner with one number.
    sink_.write("<path d=\"");
    const auto loop = [this](const Loop& points) {
        char* begin = sink_.reserve(2 + 2 * GridText::kLongest);
        char* out = begin;
        *out++ = 'M';
        out = columns_.put(out, points.front().x + reach_);
        *out++ = ' ';
        out = rows_.put(out, points.front().y + reach_);
        sink_.commit(static_cast<std::size_t>(out - begin));
        constexpr std::size_t kPointsAtOnce = 64;
        for (std::size_t i = 1; i < points.size(); i += kPointsAtOnce) {
            const std::size_t end = std::min(points.size(), i + kPointsAtOnce);
            begin = sink_.reserve(kPointsAtOnce * (1 + GridText::kLongest));
            out = begin;
            for (std::size_t k = i; k < end; ++k) {
                const bool across = points[k].y == points[k - 1].y;
                *out++ = across ? 'H' : 'V';
                out = across ? columns_.put(out, points[k].x + reach_) : rows_.put(out, points[k].y + reach_);
            }
            sink_.commit(static_cast<std::size_t>(out - begin));
        }
        sink_.write("Z");
    };
    loop(region.outer);
    for (const Loop& hole : region.holes)
        loop(hole);
    sink_.write("\" fill-rule=\"evenodd\"/>\n");
}

bool SvgWriter::nextGroup()
{
    if (maskGroup_.empty())
        return false;
    sink_.write("</g>\n");
    sink_.write(maskGroup_);
    maskGroup_.clear();
    inMask_ = true;
    return true;
}

void SvgWriter::hole(const Drill& drill)
{
    std::string text = "<circle cx=\"";
    Append(text, drill.x, 6);
    text += "\" cy=\"";
    Append(text, drill.y, 6);
    text += "\" r=\"";
    Append(text, drill.diameter / 2, 6);  // diameters are steps of 0.05 mm: the radius is whole nanometres
    text += "\"/>\n";
    sink_.write(text);
}

void SvgWriter::dot(const HalftoneDot& dot)
{
    std::string text = "<circle cx=\"";
    Append(text, dot.x, 6);
    text += "\" cy=\"";
    Append(text, dot.y, 6);
    text += "\" r=\"";
    Append(text, dot.diameter / 2, 6);  // diameters are steps of 0.01 mm: the radius is whole nanometres
    text += "\"/>\n";
    sink_.write(text);
}

void SvgWriter::curves(const CurveRegion& region)
{
    std::string path = "<path d=\"";
    char number[24];
    const auto point = [&](char command, CurvePoint p) {
        path += command;
        path.append(number, PutDecimal(number, p.x, 6));
        path += ' ';
        path.append(number, PutDecimal(number, p.y, 6));
    };
    for (const CurveLoop& loop : region.loops) {
        point('M', loop.start);
        for (const CurvePiece& piece : loop.pieces) {
            if (piece.curve) {
                point('C', piece.control1);
                point(' ', piece.control2);
                point(' ', piece.end);
            } else {
                point('L', piece.end);
            }
        }
        path += 'Z';
    }
    path += "\" fill-rule=\"evenodd\"/>\n";
    sink_.write(path);
}

void SvgWriter::end()
{
    sink_.write("</g>\n");
    sink_.write("</svg>\n");
}

}  // namespace tessoval
