// The board's text.
#include "formats/KiCadBoardWriter.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "shapes/DecimalText.h"

namespace tessoval {
namespace {

// The centre of an A4 sheet (297 mm x 210 mm) in nm, where the footprint is placed.
constexpr std::int64_t kSheetCentreX = 148'500'000;
constexpr std::int64_t kSheetCentreY = 105'000'000;
// The outline lies this far outside the picture.
constexpr std::int64_t kOutlineMargin = 1'000'000;

struct LayerRow {
    int number;         // in the forms up to KiCad 8
    int pairNumber;     // in KiCad 9's
    std::string_view text;  // "\"F.SilkS\" user \"F.Silkscreen\""
};

// The layers every board has but copper, in the order KiCad writes them.
constexpr std::array<LayerRow, 18> kOtherLayers = {{
    {32, 11, "\"B.Adhes\" user \"B.Adhesive\""},
    {33, 9, "\"F.Adhes\" user \"F.Adhesive\""},
    {34, 15, "\"B.Paste\" user"},
    {35, 13, "\"F.Paste\" user"},
    {36, 7, "\"B.SilkS\" user \"B.Silkscreen\""},
    {37, 5, "\"F.SilkS\" user \"F.Silkscreen\""},
    {38, 3, "\"B.Mask\" user"},
    {39, 1, "\"F.Mask\" user"},
    {40, 17, "\"Dwgs.User\" user \"User.Drawings\""},
    {41, 19, "\"Cmts.User\" user \"User.Comments\""},
    {42, 21, "\"Eco1.User\" user \"User.Eco1\""},
    {43, 23, "\"Eco2.User\" user \"User.Eco2\""},
    {44, 25, "\"Edge.Cuts\" user"},
    {45, 27, "\"Margin\" user"},
    {46, 29, "\"B.CrtYd\" user \"B.Courtyard\""},
    {47, 31, "\"F.CrtYd\" user \"F.Courtyard\""},
    {48, 33, "\"B.Fab\" user"},
    {49, 35, "\"F.Fab\" user"},
}};

std::string Millimetres(std::int64_t nanometres)
{
    char text[24];
    return {text, PutDecimal(text, nanometres, 6)};
}

std::string Point(std::int64_t x, std::int64_t y) { return Millimetres(x) + " " + Millimetres(y); }

// The board's layer table: copper F.Cu, In1.Cu .. In(n-2).Cu, B.Cu, then the others.
std::string Layers(int copper, bool pairNumbers)
{
    std::string text = "  (layers\n";
    const auto row = [&text](int number, std::string_view rest) {
        text += "    (" + std::to_string(number) + " " + std::string(rest) + ")\n";
    };
    row(0, "\"F.Cu\" signal");
    for (int inner = 1; inner <= copper - 2; ++inner)
        row(pairNumbers ? 2 + 2 * inner : inner, "\"In" + std::to_string(inner) + ".Cu\" signal");
    row(pairNumbers ? 2 : 31, "\"B.Cu\" signal");
    for (const LayerRow& layer : kOtherLayers)
        row(pairNumbers ? layer.pairNumber : layer.number, layer.text);
    return text + "  )\n";
}

// FNV-1a over the bytes of a value.
void Mix(std::uint64_t& hash, std::string_view bytes)
{
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
}

std::uint64_t Scramble(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15u;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    return x ^ (x >> 31);
}

}  // namespace

int CopperLayersFor(LayerCode layer)
{
    switch (layer) {
    case 2:  // In1.Cu
    case 3:  // In2.Cu
        return 4;
    case 4:  // In3.Cu
    case 5:  // In4.Cu
        return 6;
    case 9:   // In5.Cu
    case 10:  // In6.Cu
        return 8;
    default:
        return 2;
    }
}

void KiCadBoardWriter::check(const BoardLayout& layout)
{
    KiCadWriter::check(layout);
}

std::string KiCadBoardWriter::id(int item) const
{
    // A UUID of RFC 9562's version 8 (made by its writer's own rule): the board's hash and the item's number.
    const std::uint64_t first = seed_ + 2 * static_cast<std::uint64_t>(item);
    const std::uint64_t high = (Scramble(first) & ~std::uint64_t{0xf000}) | 0x8000u;
    const std::uint64_t low = (Scramble(first + 1) & 0x3fffffffffffffffu) | 0x8000000000000000u;
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 32; ++i) {
        const std::uint64_t word = i < 16 ? high : low;
        text += kDigits[(word >> (60 - 4 * (i % 16))) & 0xf];
        if (i == 7 || i == 11 || i == 15 || i == 19)
            text += '-';
    }
    return std::string(form_.idOpen) + text + std::string(form_.idClose);
}

void KiCadBoardWriter::begin(const BoardLayout& layout)
{
    prepare(layout, true);
    const std::string name = KiCadFootprintName(layout.name);
    seed_ = 0xcbf29ce484222325u;
    Mix(seed_, name);
    for (const std::int64_t value : {std::int64_t{layout.kicad}, std::int64_t{layout.width},
                                     std::int64_t{layout.height}, layout.pitch, std::int64_t{layout.layer},
                                     std::int64_t{layout.mask.value_or(0)}, std::int64_t{layout.outlines}})
        Mix(seed_, std::to_string(value) + ";");
    // A board of pads is another board than one of polygons; one without is identified as before.
    if (!layout.pads.empty()) {
        Mix(seed_, layout.pads);
        Mix(seed_, ";");
        Mix(seed_, layout.net);
    }
    // An artwork of several layers: every layer's copper counts, and its Edge.Cuts layer is the outline.
    int copper = CopperLayersFor(layout.layer);
    hasOutline_ = layout.layer == kBoardOutline;
    for (const LayerCode code : layout.layers) {
        Mix(seed_, std::to_string(code) + ",");
        copper = std::max(copper, CopperLayersFor(code));
        hasOutline_ = hasOutline_ || code == kBoardOutline;
    }
    left_ = kSheetCentreX - std::int64_t{layout.width} * layout.pitch / 2;
    top_ = kSheetCentreY - std::int64_t{layout.height} * layout.pitch / 2;
    right_ = left_ + std::int64_t{layout.width} * layout.pitch;
    bottom_ = top_ + std::int64_t{layout.height} * layout.pitch;

    std::string head = "(kicad_pcb (version ";
    head += form_.version;
    head += ") ";
    head += form_.generator;
    head += "\n  (general (thickness 1.6))\n  (paper \"A4\")\n";
    head += Layers(copper, form_.layerPairs);
    // The mask opening is the art itself: no expansion around it.
    head += "  (setup\n    (pad_to_mask_clearance 0)\n    (aux_axis_origin " + Point(left_, bottom_) + ")\n  )\n";
    head += "  (net 0 \"\")\n";
    if (!layout.net.empty())
        head += "  (net 1 \"" + KiCadQuoted(layout.net) + "\")\n";
    head += "  (footprint \"" + name + "\" (layer \"F.Cu\") " + id(0) + "\n";
    head += "    (at " + Point(kSheetCentreX, kSheetCentreY) + ")\n";
    if (form_.fields)
        head += texts("LOGO1", "F.Fab", name) + attributes();
    else
        head += attributes() + texts("LOGO1", "F.Fab", name);
    sink_.write(head);
}

void KiCadBoardWriter::end()
{
    std::string tail;
    if (!form_.lastLines.empty())
        tail += "  " + std::string(form_.lastLines);
    tail += "  )\n";
    if (!hasOutline_) {
        tail += "  (gr_rect (start " + Point(left_ - kOutlineMargin, top_ - kOutlineMargin) + ") (end " +
                Point(right_ + kOutlineMargin, bottom_ + kOutlineMargin) + ") (layer \"Edge.Cuts\") " +
                std::string(form_.widthOpen) + "0.1" + std::string(form_.widthClose) + " " +
                std::string(form_.unfilled) + " " + id(1) + ")\n";
    }
    tail += form_.lastLines;
    tail += ")\n";
    sink_.write(tail);
}

}  // namespace tessoval
