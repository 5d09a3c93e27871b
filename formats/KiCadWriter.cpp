// The footprint's text.
#include "formats/KiCadWriter.h"


#include "formats/DecimalText.h"

namespace tessoval {
namespace {

// Positions and widths are written in ten-thousandths of a mm: 1 mil is 254 of them, so every value is exact.
constexpr int kDecimals = 4;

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
    for (std::size_t i = 0; i < fileName.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(fileName[i]);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-' || c == '.';
        name += kept ? static_cast<char>(c) : '_';
        // One '_' for a whole UTF-8 character: its continuation bytes are skipped.
        if (c >= 0xC0)
            while (i + 1 < fileName.size() && (static_cast<unsigned char>(fileName[i + 1]) & 0xC0) == 0x80)
                ++i;
    }
    return name.empty() ? std::string("_") : name;
}

void KiCadFootprintWriter::begin(std::int32_t width, std::int32_t height, const ConversionSettings& settings,
                                 std::string_view name)
{
    tracks_ = 0;
    width_ = width;
    height_ = height;
    t_ = settings.width;
    char number[24];
    lineEnd_ = ") (layer \"";
    lineEnd_ += KiCadLayerName(settings.layer);
    lineEnd_ += "\") (width ";
    lineEnd_.append(number, PutDecimal(number, std::int64_t{254} * t_, kDecimals));
    lineEnd_ += "))\n";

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

void KiCadFootprintWriter::track(const Track& track)
{
    // Back from board mil to pixels, then to twice the offset from the picture's centre in pixels:
    // the centre of column c lies (c - (W - 1) / 2) t mil from the origin, i.e. (2c - W + 1) t 127 / 10^4 mm.
    const auto x = [this](std::int32_t boardX) {
        const std::int64_t column = (boardX - 1000) / t_;
        return (2 * column - width_ + 1) * t_ * std::int64_t{127};
    };
    const auto y = [this](std::int32_t boardY) {
        const std::int64_t row = height_ - (boardY - 100) / t_;
        return (2 * row - height_ + 1) * t_ * std::int64_t{127};
    };
    char* const begin = sink_.reserve(32 + 4 * 22 + lineEnd_.size());
    char* out = begin;
    auto put = [&out](std::string_view text) {
        for (char c : text)
            *out++ = c;
    };
    put("  (fp_line (start ");
    out = PutDecimal(out, x(track.x1), kDecimals);
    *out++ = ' ';
    out = PutDecimal(out, y(track.y1), kDecimals);
    put(") (end ");
    out = PutDecimal(out, x(track.x2), kDecimals);
    *out++ = ' ';
    out = PutDecimal(out, y(track.y2), kDecimals);
    put(lineEnd_);
    sink_.commit(static_cast<std::size_t>(out - begin));
    ++tracks_;
}

void KiCadFootprintWriter::end()
{
    sink_.write(")\n");
}

}  // namespace tessoval
