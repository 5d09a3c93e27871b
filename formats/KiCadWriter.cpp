// The footprint's text.
#include "formats/KiCadWriter.h"

#include <algorithm>
#include <array>

#include "shapes/DecimalText.h"

namespace tessoval {
namespace {

// Positions and widths are written in ten-thousandths of a mm: 1 mil is 254 of them, so every value is exact.
constexpr int kDecimals = 4;

// The length of the well-formed UTF-8 character at the start of `text` and its code point; 0 where none starts
// there (a stray continuation byte, an overlong or cut-off sequence, a surrogate, beyond U+10FFFF).
std::size_t Utf8Character(std::string_view text, char32_t& code)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

std::string KiCadFootprintName(std::string_view fileName)
{
    const std::size_t slash = fileName.rfind('/');
    if (slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    const std::size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos)
        fileName = fileName.substr(0, dot);
    std::string name;
    while (!fileName.empty()) {
        char32_t code = 0;
        const std::size_t length = Utf8Character(fileName, code);
        const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
        const bool refused = code == '"' || code == '\\' || code == '/' || code == ':';
        if (length == 0 || control || refused) {
            // A byte that is no character of its own is replaced by itself, so the footprint stays UTF-8.
            name += '_';
            fileName.remove_prefix(length == 0 ? 1 : length);
        } else {
            name.append(fileName.substr(0, length));
            fileName.remove_prefix(length);
        }
    }
    return name.empty() ? std::string("_") : name;
}

void KiCadWriter::check(const BoardLayout& layout)
{
    if (!layout.outlines)
        RefuseWidthOutside(layout, 1, 99);
    if (KiCadLayerName(layout.layer).empty())
        throw BoardError("Layer " + std::to_string(layout.layer) + " has no KiCad layer");
    if (layout.outlines) {
        // The farthest corner lies ceil(W p / 2) nm from the origin.
        constexpr std::int64_t kReachNm = std::int64_t{1500} * 1'000'000;
        if ((std::int64_t{std::max(layout.width, layout.height)} * layout.pitch + 1) / 2 > kReachNm)
            throw BoardError("Picture is too large for a KiCad footprint at this pitch");
        return;
    }
    // The outermost lines reach W t / 2 mil = W t 0.0127 mm from the origin, with their round ends.
    constexpr std::int64_t kReach = 1500 * 10000;  // in ten-thousandths of a mm
    if (std::int64_t{std::max(layout.width, layout.height)} * layout.trackWidth * 127 > kReach)
        throw BoardError("Picture is too large for a KiCad footprint at this width");
}

void KiCadWriter::begin(const BoardLayout& layout)
{
    tracks_ = 0;
    width_ = layout.width;
    height_ = layout.height;
    t_ = layout.trackWidth;
    const std::string name = KiCadFootprintName(layout.name);
    char number[24];
    lineEnd_ = ") (layer \"";
    lineEnd_ += KiCadLayerName(layout.layer);
    lineEnd_ += "\") (width ";
    lineEnd_.append(number, PutDecimal(number, std::int64_t{254} * t_, kDecimals));
    lineEnd_ += "))\n";
    maskLineEnd_.clear();
    if (layout.mask) {
        maskLineEnd_ = lineEnd_;
        maskLineEnd_.replace(maskLineEnd_.find(KiCadLayerName(layout.layer)), KiCadLayerName(layout.layer).size(),
                             KiCadLayerName(*layout.mask));
    }
    pitch_ = layout.pitch;
    originX_ = std::int64_t{layout.width} * pitch_ / 2;
    originY_ = std::int64_t{layout.height} * pitch_ / 2;
    if (layout.outlines) {
        // Corner (c, r) lies at (c p - floor(W p / 2), r p - floor(H p / 2)) nm: in mm, six decimals are exact.
        columns_.make(layout.width + 1,
                      [this](char* out, std::int32_t c) { return PutDecimal(out, c * pitch_ - originX_, 6); });
        rows_.make(layout.height + 1,
                   [this](char* out, std::int32_t r) { return PutDecimal(out, r * pitch_ - originY_, 6); });
    }
    boardOutline_ = layout.layer == 11;
    // KiCad reads loops on Edge.Cuts as the board's outline, not a fractured polygon: each is drawn unfilled.
    const std::string fill = boardOutline_ ? "\") (width 0.1) (fill none))\n" : "\") (width 0) (fill solid))\n";
    polygonEnd_ = "\n    ) (layer \"" + std::string(KiCadLayerName(layout.layer)) + fill;
    maskEnd_ = layout.mask ? "\n    ) (layer \"" + std::string(KiCadLayerName(*layout.mask)) + fill : std::string();

    std::string head = "(footprint \"";
    head += name;
    head += "\" (version 20211014) (generator tessoval)\n"
            "  (layer \"F.Cu\")\n"
            "  (attr board_only exclude_from_pos_files exclude_from_bom)\n"
            "  (fp_text reference \"REF**\" (at 0 0) (layer \"F.SilkS\") hide\n"
            "    (effects (font (size 1 1) (thickness 0.15)))\n"
            "  )\n"
            "  (fp_text value \"";
    head += name;
    head += "\" (at 0 0) (layer \"F.Fab\") hide\n"
            "    (effects (font (size 1 1) (thickness 0.15)))\n"
            "  )\n";
    sink_.write(head);
}

void KiCadWriter::track(const Track& track)
{
    // The centre of column c lies (c - (W - 1) / 2) t mil from the origin, i.e. (2c - W + 1) t 127 / 10^4 mm;
    // rows alike.
    const auto x = [this](std::int32_t column) { return (2 * std::int64_t{column} - width_ + 1) * t_ * 127; };
    const auto y = [this](std::int32_t row) { return (2 * std::int64_t{row} - height_ + 1) * t_ * 127; };
    // With a mask opening, each line is written again on the mask layer at once.
    for (const std::string* end : {&lineEnd_, &maskLineEnd_}) {
        if (end->empty())
            continue;
        char* const begin = sink_.reserve(32 + 4 * 22 + end->size());
        char* out = begin;
        auto put = [&out](std::string_view text) {
            for (char c : text)
                *out++ = c;
        };
        put("  (fp_line (start ");
        out = PutDecimal(out, x(track.column1), kDecimals);
        *out++ = ' ';
        out = PutDecimal(out, y(track.row1), kDecimals);
        put(") (end ");
        out = PutDecimal(out, x(track.column2), kDecimals);
        *out++ = ' ';
        out = PutDecimal(out, y(track.row2), kDecimals);
        put(*end);
        sink_.commit(static_cast<std::size_t>(out - begin));
    }
    ++tracks_;
}

void KiCadWriter::polygon(const Loop& loop, const std::string& end)
{
    sink_.write("  (fp_poly (pts");
    constexpr std::size_t kPointsALine = 6;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        char* const begin = sink_.reserve(64);
        char* out = begin;
        auto put = [&out](std::string_view text) {
            for (char c : text)
                *out++ = c;
        };
        put(i % kPointsALine == 0 ? "\n      (xy " : " (xy ");
        out = columns_.put(out, loop[i].x);
        *out++ = ' ';
        out = rows_.put(out, loop[i].y);
        *out++ = ')';
        sink_.commit(static_cast<std::size_t>(out - begin));
    }
    sink_.write(end);
}

void KiCadWriter::region(const Region& region)
{
    if (boardOutline_) {
        polygon(region.outer, polygonEnd_);
        for (const Loop& hole : region.holes)
            polygon(hole, polygonEnd_);
        return;
    }
    const Loop& joined = region.holes.empty() ? region.outer : fracture_(region);
    polygon(joined, polygonEnd_);
    if (!maskEnd_.empty())
        polygon(joined, maskEnd_);
}

void KiCadWriter::chordPolygon(const std::vector<CurvePoint>& points, const std::string& end)
{
    sink_.write("  (fp_poly (pts");
    constexpr std::size_t kPointsALine = 6;
    for (std::size_t i = 0; i < points.size(); ++i) {
        char* const begin = sink_.reserve(64);
        char* out = begin;
        auto put = [&out](std::string_view text) {
            for (char c : text)
                *out++ = c;
        };
        put(i % kPointsALine == 0 ? "\n      (xy " : " (xy ");
        out = PutDecimal(out, points[i].x - originX_, 6);
        *out++ = ' ';
        out = PutDecimal(out, points[i].y - originY_, 6);
        *out++ = ')';
        sink_.commit(static_cast<std::size_t>(out - begin));
    }
    sink_.write(end);
}

void KiCadWriter::curves(const CurveRegion& region)
{
    if (boardOutline_) {
        for (const CurveLoop& loop : region.loops)
            chordPolygon(loop.chords, polygonEnd_);
        return;
    }
    const std::vector<CurvePoint>& joined = curveFracture_(region);
    chordPolygon(joined, polygonEnd_);
    if (!maskEnd_.empty())
        chordPolygon(joined, maskEnd_);
}

void KiCadWriter::end()
{
    sink_.write(")\n");
}

}  // namespace tessoval
