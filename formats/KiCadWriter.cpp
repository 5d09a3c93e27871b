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

std::optional<std::string> PadNumberFault(std::string_view number)
{
    const bool allowed = std::all_of(number.begin(), number.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
    if (!number.empty() && number.size() <= 16 && allowed)
        return std::nullopt;
    return "A pad number is 1 to 16 ASCII letters, digits, '_', '-' or '.', not '" + std::string(number) + "'";
}

std::optional<std::string> NetNameFault(std::string_view name)
{
    std::size_t characters = 0;
    bool printable = true;
    for (std::string_view rest = name; !rest.empty() && printable; ++characters) {
        char32_t code = 0;
        const std::size_t length = Utf8Character(rest, code);
        printable = length > 0 && code >= 0x20 && !(code >= 0x7F && code <= 0x9F) && code != '"';
        rest.remove_prefix(std::max<std::size_t>(length, 1));
    }
    if (characters >= 1 && characters <= 64 && printable)
        return std::nullopt;
    return "A net's name is 1 to 64 printable characters of UTF-8, without '\"' or a control character";
}

std::string KiCadQuoted(std::string_view name)
{
    std::string quoted;
    for (const char c : name) {
        if (c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted;
}

void KiCadWriter::check(const BoardLayout& layout)
{
    if (!KiCadFormOf(layout.kicad))
        throw BoardError("KiCad " + std::to_string(layout.kicad) + " has no file form here (6, 7, 8 or 9)");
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

void KiCadWriter::prepare(const BoardLayout& layout, bool insideBoard)
{
    form_ = *KiCadFormOf(layout.kicad);  // the check refuses a release without a form
    indent_ = insideBoard ? "    " : "  ";
    tracks_ = 0;
    width_ = layout.width;
    height_ = layout.height;
    t_ = layout.trackWidth;
    char number[24];
    trackWidth_ = width({number, PutDecimal(number, std::int64_t{254} * t_, kDecimals)});
    lineHead_ = indent_;
    lineHead_ += "(fp_line (start ";
    pitch_ = layout.pitch;
    originX_ = std::int64_t{layout.width} * pitch_ / 2;
    originY_ = std::int64_t{layout.height} * pitch_ / 2;
    if (layout.outlines) {
        // Corner (c, r) lies at (c p - floor(W p / 2), r p - floor(H p / 2)) nm: in mm, six decimals are exact.
        // Lines from -maskReach, where a grown mask reaches past the picture.
        reach_ = layout.maskReach;
        columns_.make(layout.width + 1 + 2 * reach_, [this](char* out, std::int32_t c) {
            return PutDecimal(out, (c - reach_) * pitch_ - originX_, 6);
        });
        rows_.make(layout.height + 1 + 2 * reach_, [this](char* out, std::int32_t r) {
            return PutDecimal(out, (r - reach_) * pitch_ - originY_, 6);
        });
    }
    maskApart_ = layout.maskApart;
    polygonHead_ = indent_;
    polygonHead_ += "(fp_poly (pts";
    pointsLine_ = std::string("\n").append(indent_).append("    (xy ");
    layerTexts(layout.layer, layout.mask);
    padTexts(layout);
}

std::string KiCadWriter::width(std::string_view number) const
{
    std::string text(form_.widthOpen);
    text += number;
    text += form_.widthClose;
    return text;
}

void KiCadWriter::layerTexts(LayerCode code, std::optional<LayerCode> mask)
{
    const std::string layer(KiCadLayerName(code));
    const auto lineEnd = [&](std::string_view on) {
        std::string text = ") (layer \"";
        text += on;
        text += "\") ";
        text += trackWidth_;
        text += ")\n";
        return text;
    };
    lineEnd_ = lineEnd(layer);
    maskLineEnd_ = mask ? lineEnd(KiCadLayerName(*mask)) : std::string();
    boardOutline_ = code == kBoardOutline;
    // KiCad reads loops on Edge.Cuts as the board's outline, not a fractured polygon: each is drawn unfilled.
    std::string fill = width(boardOutline_ ? "0.1" : "0");
    fill += ' ';
    fill += boardOutline_ ? form_.unfilled : form_.filled;
    const auto polygonEnd = [&](std::string_view on) {
        std::string text = "\n";
        text += indent_;
        text += "  ) (layer \"";
        text += on;
        text += "\") ";
        text += fill;
        text += ")\n";
        return text;
    };
    polygonEnd_ = polygonEnd(layer);
    maskEnd_ = mask ? polygonEnd(KiCadLayerName(*mask)) : std::string();
    const auto circleEnd = [&](std::string_view on) {
        return std::string(") (layer \"").append(on).append("\") ").append(fill).append(")\n");
    };
    circleEnd_ = circleEnd(layer);
    maskCircleEnd_ = mask ? circleEnd(KiCadLayerName(*mask)) : std::string();
}

void KiCadWriter::padTexts(const BoardLayout& layout)
{
    pads_ = !layout.pads.empty() && layout.outlines && !boardOutline_;
    if (!pads_)
        return;
    const std::string layer(KiCadLayerName(layout.layer));
    char number[24];
    anchor_ = pitch_ - pitch_ % 2;
    const std::int64_t half = anchor_ / 2;
    padColumns_.make(2 * layout.width + 1, [this, half, &layout](char* out, std::int32_t i) {
        return PutDecimal(out, std::int64_t{i - layout.width} * pitch_ - half, 6);
    });
    padRows_.make(2 * layout.height + 1, [this, half, &layout](char* out, std::int32_t i) {
        return PutDecimal(out, std::int64_t{i - layout.height} * pitch_ - half, 6);
    });
    padHead_ = indent_;
    padHead_ += "(pad \"";
    padHead_ += layout.pads;
    padHead_ += "\" smd custom (at ";
    const std::string side(number, PutDecimal(number, anchor_, 6));
    padMiddle_ = ") (size " + side + " " + side + ") (layers \"" + layer + "\"";
    // The mask opening is the pad's own: KiCad opens the mask over the copper, and no copy of the shape is written.
    if (layout.mask)
        padMiddle_ += " \"" + std::string(KiCadLayerName(*layout.mask)) + "\"";
    padMiddle_ += ")";
    padMiddle_ += padSettings(layout);
    const std::string indent(indent_);
    padMiddle_ += "\n" + indent + "  (options (clearance outline) (anchor rect))\n";
    padMiddle_ += indent + "  (primitives\n" + indent + "    (gr_poly (pts";
    padPoints_ = "\n" + indent + "        (xy ";
    padEnd_ = "\n" + indent + "      ) " + std::string(kPadPolygonEnd) + ")\n" + indent + "  )\n" + indent + ")\n";
}

std::string KiCadWriter::padSettings(const BoardLayout& layout) const
{
    // What a pad carries after its layers, each " (token …)", in the order KiCad writes them: the net, then the
    // pad's own mask and paste settings.
    std::string settings;
    if (!layout.net.empty())
        settings += " (net 1 \"" + KiCadQuoted(layout.net) + "\")";
    // A mask grown beyond the copper is the pad's own margin, exact whatever the pitch.
    if (layout.mask && layout.maskMargin > 0) {
        char number[24];
        settings += " (solder_mask_margin " + std::string(number, PutDecimal(number, layout.maskMargin, 6)) + ")";
    }
    return settings;
}

std::string KiCadWriter::attributes() const
{
    std::string text(indent_);
    text += "(attr board_only exclude_from_pos_files exclude_from_bom";
    // Pads of art meet at corners, and their mask openings with them: KiCad's checker lets them join.
    if (pads_)
        text += " allow_soldermask_bridges";
    return text + ")\n";
}

void KiCadWriter::nextLayer(LayerCode code)
{
    layerTexts(code, std::nullopt);
    pads_ = false;  // pads are the first layer's copper alone
}

std::string KiCadWriter::texts(std::string_view reference, std::string_view referenceLayer,
                               std::string_view value) const
{
    const std::string indent(indent_);
    const auto text = [&](std::string_view kind, std::string_view field, std::string_view content,
                          std::string_view layer) {
        std::string line = indent;
        line += form_.fields ? "(property \"" + std::string(field) + "\" \""
                             : "(fp_text " + std::string(kind) + " \"";
        line += content;
        line += "\" (at 0 0) (layer \"";
        line += layer;
        line += "\")";
        line += form_.hidden;
        line += "\n" + indent + "  (effects (font (size 1 1) (thickness 0.15)))\n" + indent + ")\n";
        return line;
    };
    return text("reference", "Reference", reference, referenceLayer) + text("value", "Value", value, "F.Fab");
}

void KiCadWriter::begin(const BoardLayout& layout)
{
    prepare(layout, false);
    const std::string name = KiCadFootprintName(layout.name);
    std::string head = "(footprint \"";
    head += name;
    head += "\" (version ";
    head += form_.version;
    head += ") ";
    head += form_.generator;
    head += "\n  (layer \"F.Cu\")\n";
    // Up to KiCad 7 the attributes come before the texts, from 8 after the fields, as each release writes them.
    if (form_.fields)
        head += texts("REF**", "F.SilkS", name) + attributes();
    else
        head += attributes() + texts("REF**", "F.SilkS", name);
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
        char* const begin = sink_.reserve(lineHead_.size() + 8 + 4 * 22 + end->size());
        char* out = begin;
        auto put = [&out](std::string_view text) {
            for (char c : text)
                *out++ = c;
        };
        put(lineHead_);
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

void KiCadWriter::hole(const Drill& drill)
{
    char number[24];
    const auto mm = [&number](std::int64_t nm) { return std::string(number, PutDecimal(number, nm, 6)); };
    const std::string d = mm(drill.diameter);
    std::string text(indent_);
    text += "(pad \"\" np_thru_hole circle (at " + mm(drill.x - originX_) + " " + mm(drill.y - originY_) + ") (size " +
            d + " " + d + ") (drill " + d + ") (layers \"*.Cu\" \"*.Mask\"))\n";
    sink_.write(text);
}

void KiCadWriter::dot(const HalftoneDot& dot)
{
    char number[24];
    const auto mm = [&number](std::int64_t nm) { return std::string(number, PutDecimal(number, nm, 6)); };
    // A filled circle: its centre and a point on it.
    const std::string x = mm(dot.x - originX_);
    const std::string y = mm(dot.y - originY_);
    const std::string head = std::string(indent_) + "(fp_circle (center " + x + " " + y + ") (end " +
                             mm(dot.x - originX_ + dot.diameter / 2) + " " + y;
    sink_.write(head + circleEnd_);
    if (!maskCircleEnd_.empty())
        sink_.write(head + maskCircleEnd_);
}

void KiCadWriter::polygon(const Loop& loop, const std::string& end)
{
    sink_.write(polygonHead_);
    constexpr std::size_t kPointsALine = 6;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        char* const begin = sink_.reserve(pointsLine_.size() + 2 * GridText::kLongest + 2);
        char* out = begin;
        auto put = [&out](std::string_view text) {
            for (char c : text)
                *out++ = c;
        };
        put(i % kPointsALine == 0 ? std::string_view(pointsLine_) : std::string_view(" (xy "));
        out = columns_.put(out, loop[i].x + reach_);
        *out++ = ' ';
        out = rows_.put(out, loop[i].y + reach_);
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
    if (pads_) {
        pad(joined, region.outer.front());
        return;
    }
    polygon(joined, polygonEnd_);
    if (!maskEnd_.empty() && !maskApart_)
        polygon(joined, maskEnd_);
}

void KiCadWriter::chordPolygon(const std::vector<CurvePoint>& points, const std::string& end)
{
    sink_.write(polygonHead_);
    constexpr std::size_t kPointsALine = 6;
    for (std::size_t i = 0; i < points.size(); ++i) {
        char* const begin = sink_.reserve(pointsLine_.size() + 64);
        char* out = begin;
        auto put = [&out](std::string_view text) {
            for (char c : text)
                *out++ = c;
        };
        put(i % kPointsALine == 0 ? std::string_view(pointsLine_) : std::string_view(" (xy "));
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

void KiCadWriter::maskRegion(const Region& region)
{
    polygon(region.holes.empty() ? region.outer : fracture_(region), maskEnd_);
}

void KiCadWriter::pad(const Loop& loop, GridPoint first)
{
    // The anchor's centre, from the footprint's origin.
    const std::int64_t half = anchor_ / 2;
    char* begin = sink_.reserve(padHead_.size() + 2 * 22 + padMiddle_.size());
    char* out = begin;
    auto put = [&out](std::string_view text) {
        for (char c : text)
            *out++ = c;
    };
    put(padHead_);
    out = PutDecimal(out, first.x * pitch_ - originX_ + half, 6);
    *out++ = ' ';
    out = PutDecimal(out, first.y * pitch_ - originY_ + half, 6);
    put(padMiddle_);
    sink_.commit(static_cast<std::size_t>(out - begin));
    constexpr std::size_t kPointsALine = 6;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        begin = sink_.reserve(padPoints_.size() + 2 * GridText::kLongest + 2);
        out = begin;
        put(i % kPointsALine == 0 ? std::string_view(padPoints_) : std::string_view(" (xy "));
        out = padColumns_.put(out, loop[i].x - first.x + width_);
        *out++ = ' ';
        out = padRows_.put(out, loop[i].y - first.y + height_);
        *out++ = ')';
        sink_.commit(static_cast<std::size_t>(out - begin));
    }
    sink_.write(padEnd_);
}

void KiCadWriter::end()
{
    sink_.write(form_.lastLines);
    sink_.write(")\n");
}

}  // namespace tessoval
