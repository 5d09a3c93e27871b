// The drawing's text.
#include "formats/DxfWriter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <utility>
#include <string>

#include "shapes/DecimalText.h"
#include "formats/LayerNames.h"

namespace tessoval {
namespace {

// A coordinate in nm as mm: every pixel corner is a whole number of nm, so six decimals are exact.
char* PutMillimetres(char* out, std::int64_t nanometres)
{
    return PutDecimal(out, nanometres, 6);
}

// Copies text to out and returns the end.
char* Put(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// An AutoCAD 2000 drawing's fixed parts, written short: "code value" pairs apart by '|' or a line break, each
// made into the code's line and the value's (Expand). The handles of the tables, their records, the blocks and
// the objects are fixed; the layers' records take 20 (hex) on, the entities 100 on. $HANDSEED, the next handle
// free, lies beyond every handle a drawing can take.
constexpr std::string_view kR2000Head =
    "0 SECTION|2 HEADER|9 $ACADVER|1 AC1015|9 $HANDSEED|5 10000000000|9 $INSUNITS|70 4|9 $MEASUREMENT|70 1\n"
    "0 ENDSEC|0 SECTION|2 CLASSES|0 ENDSEC|0 SECTION|2 TABLES\n"
    "0 TABLE|2 VPORT|5 7|330 0|100 AcDbSymbolTable|70 1\n"
    "0 VPORT|5 15|330 7|100 AcDbSymbolTableRecord|100 AcDbViewportTableRecord|2 *ACTIVE|70 0|10 0.0|20 0.0\n"
    "11 1.0|21 1.0|12 0.0|22 0.0|13 0.0|23 0.0|14 0.5|24 0.5|15 0.5|25 0.5|16 0.0|26 0.0|36 1.0|17 0.0|27 0.0\n"
    "37 0.0|40 100.0|41 1.0|42 50.0|43 0.0|44 0.0|50 0.0|51 0.0|71 0|72 100|73 1|74 3|75 0|76 0|77 0|78 0\n"
    "0 ENDTAB|0 TABLE|2 LTYPE|5 4|330 0|100 AcDbSymbolTable|70 3\n"
    "0 LTYPE|5 16|330 4|100 AcDbSymbolTableRecord|100 AcDbLinetypeTableRecord|2 ByBlock|70 0|3|72 65|73 0|40 0.0\n"
    "0 LTYPE|5 17|330 4|100 AcDbSymbolTableRecord|100 AcDbLinetypeTableRecord|2 ByLayer|70 0|3|72 65|73 0|40 0.0\n"
    "0 LTYPE|5 18|330 4|100 AcDbSymbolTableRecord|100 AcDbLinetypeTableRecord|2 Continuous|70 0|3 Solid line\n"
    "72 65|73 0|40 0.0\n"
    "0 ENDTAB";
// After the layer table.
constexpr std::string_view kR2000Tables =
    "0 TABLE|2 STYLE|5 3|330 0|100 AcDbSymbolTable|70 1\n"
    "0 STYLE|5 1A|330 3|100 AcDbSymbolTableRecord|100 AcDbTextStyleTableRecord|2 Standard|70 0|40 0.0|41 1.0\n"
    "50 0.0|71 0|42 2.5|3 txt|4\n"
    "0 ENDTAB|0 TABLE|2 VIEW|5 5|330 0|100 AcDbSymbolTable|70 0|0 ENDTAB\n"
    "0 TABLE|2 UCS|5 6|330 0|100 AcDbSymbolTable|70 0|0 ENDTAB\n"
    "0 TABLE|2 APPID|5 8|330 0|100 AcDbSymbolTable|70 1\n"
    "0 APPID|5 1B|330 8|100 AcDbSymbolTableRecord|100 AcDbRegAppTableRecord|2 ACAD|70 0\n"
    "0 ENDTAB|0 TABLE|2 DIMSTYLE|5 9|330 0|100 AcDbSymbolTable|70 1|100 AcDbDimStyleTable|71 0\n"
    "0 DIMSTYLE|105 1C|330 9|100 AcDbSymbolTableRecord|100 AcDbDimStyleTableRecord|2 Standard|70 0\n"
    "0 ENDTAB|0 TABLE|2 BLOCK_RECORD|5 1|330 0|100 AcDbSymbolTable|70 2\n"
    "0 BLOCK_RECORD|5 D|330 1|100 AcDbSymbolTableRecord|100 AcDbBlockTableRecord|2 *Model_Space|340 13\n"
    "0 BLOCK_RECORD|5 E|330 1|100 AcDbSymbolTableRecord|100 AcDbBlockTableRecord|2 *Paper_Space|340 14\n"
    "0 ENDTAB|0 ENDSEC|0 SECTION|2 BLOCKS\n"
    "0 BLOCK|5 F|330 D|100 AcDbEntity|8 0|100 AcDbBlockBegin|2 *Model_Space|70 0|10 0.0|20 0.0|30 0.0\n"
    "3 *Model_Space|1\n"
    "0 ENDBLK|5 10|330 D|100 AcDbEntity|8 0|100 AcDbBlockEnd\n"
    "0 BLOCK|5 11|330 E|100 AcDbEntity|67 1|8 0|100 AcDbBlockBegin|2 *Paper_Space|70 0|10 0.0|20 0.0|30 0.0\n"
    "3 *Paper_Space|1\n"
    "0 ENDBLK|5 12|330 E|100 AcDbEntity|67 1|8 0|100 AcDbBlockEnd\n"
    "0 ENDSEC|0 SECTION|2 ENTITIES";
// The end of the entities, the objects (the dictionaries of groups and layouts, the model's and the sheet's
// layouts) and the end of the file.
constexpr std::string_view kR2000Tail =
    "0 ENDSEC|0 SECTION|2 OBJECTS\n"
    "0 DICTIONARY|5 A|330 0|100 AcDbDictionary|281 1|3 ACAD_GROUP|350 B|3 ACAD_LAYOUT|350 C\n"
    "0 DICTIONARY|5 B|102 {ACAD_REACTORS|330 A|102 }|330 A|100 AcDbDictionary|281 1\n"
    "0 DICTIONARY|5 C|102 {ACAD_REACTORS|330 A|102 }|330 A|100 AcDbDictionary|281 1|3 Layout1|350 14|3 Model\n"
    "350 13";
// A layout; %H% its handle, %F% its flags, %N% its name, %T% its tab, %B% its block record.
constexpr std::string_view kR2000Layout =
    "0 LAYOUT|5 %H%|102 {ACAD_REACTORS|330 C|102 }|330 C|100 AcDbPlotSettings|1|2 none_device|4|6|40 0.0|41 0.0\n"
    "42 0.0|43 0.0|44 0.0|45 0.0|46 0.0|47 0.0|48 0.0|49 0.0|140 0.0|141 0.0|142 1.0|143 1.0|70 %F%|72 1|73 0\n"
    "74 5|7|75 16|147 1.0|148 0.0|149 0.0|100 AcDbLayout|1 %N%|70 1|71 %T%|10 0.0|20 0.0|11 420.0|21 297.0\n"
    "12 0.0|22 0.0|32 0.0|14 0.0|24 0.0|34 0.0|15 0.0|25 0.0|35 0.0|146 0.0|13 0.0|23 0.0|33 0.0|16 1.0|26 0.0\n"
    "36 0.0|17 0.0|27 1.0|37 0.0|76 0|330 %B%";

// The group code and value lines of a short text: "0 SECTION|2 HEADER" is "0\nSECTION\n2\nHEADER\n".
std::string Expand(std::string_view text)
{
    std::string lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("|\n"), text.size());
        const std::string_view pair = text.substr(0, end);
        const std::size_t space = pair.find(' ');
        lines += pair.substr(0, space);
        lines += '\n';
        if (space != std::string_view::npos)
            lines += pair.substr(space + 1);
        lines += '\n';
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

std::string Replaced(std::string text, std::string_view mark, std::string_view by)
{
    text.replace(text.find(mark), mark.size(), by);
    return text;
}

std::string Layout(std::string_view handle, std::string_view flags, std::string_view name, std::string_view tab,
                   std::string_view block)
{
    std::string text(kR2000Layout);
    for (const auto& [mark, by] : {std::pair{"%H%", handle}, std::pair{"%F%", flags}, std::pair{"%N%", name},
                                   std::pair{"%T%", tab}, std::pair{"%B%", block}})
        text = Replaced(std::move(text), mark, by);
    return Expand(text);
}

std::string Hex(std::uint64_t value)
{
    char text[20];
    const auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
    std::string hex(text, end);
    for (char& c : hex)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

// The first entity's handle.
constexpr std::uint64_t kFirstEntity = 0x100;
// The first layer record's handle.
constexpr std::uint64_t kFirstLayer = 0x20;

}  // namespace

void DxfWriter::check(const BoardLayout& layout)
{
    if (!layout.outlines)
        throw BoardError("A DXF drawing holds outlines only");
    if (DxfLayerName(layout.layer).empty())
        throw BoardError("Layer " + std::to_string(layout.layer) + " has no KiCad layer");
}

void DxfWriter::begin(const BoardLayout& layout)
{
    const std::int64_t pitch = layout.pitch;
    const std::int32_t height = layout.height;
    top_ = height * pitch;
    // Lines from -maskReach, where a grown mask reaches past the picture.
    const std::int32_t reach = reach_ = layout.maskReach;
    columns_.make(layout.width + 1 + 2 * reach, [pitch, reach](char* out, std::int32_t column) {
        return PutMillimetres(out, (column - reach) * pitch);
    });
    rows_.make(height + 1 + 2 * reach, [pitch, height, reach](char* out, std::int32_t row) {
        return PutMillimetres(out, (height - (row - reach)) * pitch);
    });
    heightNm_ = std::int64_t{height} * pitch;
    layerGroups_.clear();
    vertexHeads_.clear();
    maskApart_ = layout.maskApart;
    std::vector<LayerCode> layers{layout.layer};
    if (layout.mask)
        layers.push_back(*layout.mask);
    // An artwork of several layers has them all in its table, and each region goes on the current one alone.
    current_.reset();
    if (!layout.layers.empty()) {
        layers.assign(layout.layers.begin(), layout.layers.end());
        current_ = 0;
    }
    codes_ = layers;
    form_ = layout.dxf;
    // A board outline is loops, not a fill.
    fills_ = form_ == DxfForm::R2000Hatch && layout.layer != kBoardOutline;
    if (form_ != DxfForm::R12) {
        std::vector<std::string> names;
        for (LayerCode code : layers)
            names.push_back(DxfLayerName(code));
        beginR2000(names);
        return;
    }
    // The line type table holds CONTINUOUS alone: every layer names its line type, which the drawing must define.
    std::string head = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
                       "0\nSECTION\n2\nTABLES\n"
                       "0\nTABLE\n2\nLTYPE\n70\n1\n"
                       "0\nLTYPE\n2\nCONTINUOUS\n70\n0\n3\nSolid line\n72\n65\n73\n0\n40\n0.0\n"
                       "0\nENDTAB\n"
                       "0\nTABLE\n2\nLAYER\n70\n";
    head += std::to_string(layers.size());
    head += '\n';
    for (LayerCode code : layers) {
        const std::string name = DxfLayerName(code);
        head += "0\nLAYER\n2\n" + name + "\n70\n0\n62\n7\n6\nCONTINUOUS\n";
        layerGroups_.push_back("8\n" + name + "\n");
        vertexHeads_.push_back("0\nVERTEX\n8\n" + name + "\n10\n");
    }
    head += "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    sink_.write(head);
}

void DxfWriter::beginR2000(const std::vector<std::string>& names)
{
    handle_ = kFirstEntity - 1;
    std::string head = Expand(kR2000Head);
    std::string layerTable = "0 TABLE|2 LAYER|5 2|330 0|100 AcDbSymbolTable|70 " + std::to_string(names.size() + 1);
    const auto layerRecord = [&layerTable](std::uint64_t handle, const std::string& name) {
        layerTable += "\n0 LAYER|5 " + Hex(handle) +
                      "|330 2|100 AcDbSymbolTableRecord|100 AcDbLayerTableRecord|2 " + name +
                      "|70 0|62 7|6 Continuous";
    };
    layerRecord(0x19, "0");
    for (std::size_t i = 0; i < names.size(); ++i) {
        layerRecord(kFirstLayer + i, names[i]);
        layerGroups_.push_back("8\n" + names[i] + "\n");
    }
    head += Expand(layerTable + "\n0 ENDTAB");
    head += Expand(kR2000Tables);
    sink_.write(head);
}

void DxfWriter::entityHead(std::string_view type)
{
    std::string head = "0\n";
    head += type;
    head += "\n5\n";
    head += Hex(++handle_);
    head += "\n330\nD\n100\nAcDbEntity\n";
    sink_.write(head);
}

void DxfWriter::lightLoop(const Loop& loop, const std::string& layerGroup)
{
    entityHead("LWPOLYLINE");
    sink_.write(layerGroup);
    sink_.write("100\nAcDbPolyline\n90\n" + std::to_string(loop.size()) + "\n70\n1\n");
    for (const GridPoint& point : loop) {
        char* const begin = sink_.reserve(2 * GridText::kLongest + 16);
        char* out = Put(begin, "10\n");
        out = columns_.put(out, point.x + reach_);
        out = Put(out, "\n20\n");
        out = rows_.put(out, point.y + reach_);
        *out++ = '\n';
        sink_.commit(static_cast<std::size_t>(out - begin));
    }
}

void DxfWriter::hatch(const Region& region, const std::string& layerGroup)
{
    entityHead("HATCH");
    sink_.write(layerGroup);
    // A solid fill, not tied to boundary objects, of the paths by even-odd parity (style 0).
    sink_.write(Expand("100 AcDbHatch|10 0.0|20 0.0|30 0.0|210 0.0|220 0.0|230 1.0|2 SOLID|70 1|71 0|91 " +
                       std::to_string(region.holes.size() + 1)));
    const auto path = [this](const Loop& loop, bool outer) {
        // Flags: a polyline path (2), the outer one external too (1).
        sink_.write(std::string(outer ? "92\n3\n" : "92\n2\n") + "72\n0\n73\n1\n93\n" + std::to_string(loop.size()) +
                    "\n");
        for (const GridPoint& point : loop) {
            char* const begin = sink_.reserve(2 * GridText::kLongest + 16);
            char* out = Put(begin, "10\n");
            out = columns_.put(out, point.x + reach_);
            out = Put(out, "\n20\n");
            out = rows_.put(out, point.y + reach_);
            *out++ = '\n';
            sink_.commit(static_cast<std::size_t>(out - begin));
        }
        sink_.write("97\n0\n");
    };
    path(region.outer, true);
    for (const Loop& hole : region.holes)
        path(hole, false);
    sink_.write("75\n0\n76\n1\n98\n0\n");
}

void DxfWriter::track(const Track&)
{
    throw BoardError("A DXF drawing holds outlines only");
}

void DxfWriter::loop(const Loop& loop, const std::string& layerGroup, std::string_view vertexHead)
{
    sink_.write("0\nPOLYLINE\n");
    sink_.write(layerGroup);
    sink_.write("66\n1\n10\n0.0\n20\n0.0\n30\n0.0\n70\n1\n");
    // The head, two coordinates and the lines between them.
    const std::size_t vertexRoom = vertexHead.size() + 2 * GridText::kLongest + 16;
    for (const GridPoint& point : loop) {
        char* const begin = sink_.reserve(vertexRoom);
        char* out = Put(begin, vertexHead);
        out = columns_.put(out, point.x + reach_);
        out = Put(out, "\n20\n");
        out = rows_.put(out, point.y + reach_);
        out = Put(out, "\n30\n0.0\n");
        sink_.commit(static_cast<std::size_t>(out - begin));
    }
    sink_.write("0\nSEQEND\n");
    sink_.write(layerGroup);
}

void DxfWriter::nextLayer(LayerCode code)
{
    const auto at = std::find(codes_.begin(), codes_.end(), code);
    current_ = static_cast<std::size_t>(at - codes_.begin());
    fills_ = form_ == DxfForm::R2000Hatch && code != kBoardOutline;
}

void DxfWriter::region(const Region& region)
{
    if (current_) {
        writeRegion(region, *current_, *current_ + 1);
        return;
    }
    writeRegion(region, 0, maskApart_ ? 1 : layerGroups_.size());
}

void DxfWriter::maskRegion(const Region& region)
{
    writeRegion(region, 1, layerGroups_.size());
}

void DxfWriter::writeRegion(const Region& region, std::size_t first, std::size_t last)
{
    if (form_ != DxfForm::R12) {
        for (std::size_t i = first; i < last; ++i) {
            const std::string& layerGroup = layerGroups_[i];
            if (fills_) {
                hatch(region, layerGroup);
                continue;
            }
            lightLoop(region.outer, layerGroup);
            for (const Loop& hole : region.holes)
                lightLoop(hole, layerGroup);
        }
        return;
    }
    for (std::size_t i = first; i < last; ++i) {
        loop(region.outer, layerGroups_[i], vertexHeads_[i]);
        for (const Loop& hole : region.holes)
            loop(hole, layerGroups_[i], vertexHeads_[i]);
    }
}

void DxfWriter::hole(const Drill& drill)
{
    circle(drill.x, drill.y, drill.diameter);
}

void DxfWriter::dot(const HalftoneDot& dot)
{
    // On the layer of an artwork's, else on each layer the shapes go to.
    const std::size_t first = current_.value_or(0);
    const std::size_t last = current_ ? *current_ + 1 : layerGroups_.size();
    for (std::size_t i = first; i < last; ++i)
        circle(dot.x, dot.y, dot.diameter, i);
}

void DxfWriter::circle(std::int64_t x, std::int64_t y, std::int64_t diameter, std::optional<std::size_t> group)
{
    const std::string& layerGroup = layerGroups_[group.value_or(current_.value_or(0))];
    char number[32];
    const auto mm = [&number](std::int64_t nm) { return std::string(number, PutMillimetres(number, nm)); };
    std::string text;
    if (form_ == DxfForm::R12) {
        text = "0\nCIRCLE\n" + layerGroup;
    } else {
        entityHead("CIRCLE");
        text = layerGroup + "100\nAcDbCircle\n";
    }
    text += "10\n" + mm(x) + "\n20\n" + mm(heightNm_ - y) + "\n30\n0.0\n40\n" + mm(diameter / 2) + "\n";
    sink_.write(text);
}

void DxfWriter::loop(const std::vector<CurvePoint>& points, const std::string& layerGroup,
                     std::string_view vertexHead)
{
    sink_.write("0\nPOLYLINE\n");
    sink_.write(layerGroup);
    sink_.write("66\n1\n10\n0.0\n20\n0.0\n30\n0.0\n70\n1\n");
    for (const CurvePoint& point : points) {
        char* const begin = sink_.reserve(vertexHead.size() + 64);
        char* out = Put(begin, vertexHead);
        out = PutMillimetres(out, point.x);
        out = Put(out, "\n20\n");
        out = PutMillimetres(out, top_ - point.y);
        out = Put(out, "\n30\n0.0\n");
        sink_.commit(static_cast<std::size_t>(out - begin));
    }
    sink_.write("0\nSEQEND\n");
    sink_.write(layerGroup);
}

void DxfWriter::lightLoop(const std::vector<CurvePoint>& points, const std::string& layerGroup)
{
    entityHead("LWPOLYLINE");
    sink_.write(layerGroup);
    sink_.write("100\nAcDbPolyline\n90\n" + std::to_string(points.size()) + "\n70\n1\n");
    for (const CurvePoint& point : points) {
        char* const begin = sink_.reserve(64);
        char* out = Put(begin, "10\n");
        out = PutMillimetres(out, point.x);
        out = Put(out, "\n20\n");
        out = PutMillimetres(out, top_ - point.y);
        *out++ = '\n';
        sink_.commit(static_cast<std::size_t>(out - begin));
    }
}

void DxfWriter::hatch(const CurveRegion& region, const std::string& layerGroup)
{
    entityHead("HATCH");
    sink_.write(layerGroup);
    sink_.write(Expand("100 AcDbHatch|10 0.0|20 0.0|30 0.0|210 0.0|220 0.0|230 1.0|2 SOLID|70 1|71 0|91 " +
                       std::to_string(region.loops.size())));
    for (std::size_t k = 0; k < region.loops.size(); ++k) {
        const std::vector<CurvePoint>& points = region.loops[k].chords;
        sink_.write(std::string(k == 0 ? "92\n3\n" : "92\n2\n") + "72\n0\n73\n1\n93\n" +
                    std::to_string(points.size()) + "\n");
        for (const CurvePoint& point : points) {
            char* const begin = sink_.reserve(64);
            char* out = Put(begin, "10\n");
            out = PutMillimetres(out, point.x);
            out = Put(out, "\n20\n");
            out = PutMillimetres(out, top_ - point.y);
            *out++ = '\n';
            sink_.commit(static_cast<std::size_t>(out - begin));
        }
        sink_.write("97\n0\n");
    }
    sink_.write("75\n0\n76\n1\n98\n0\n");
}

void DxfWriter::curves(const CurveRegion& region)
{
    // The chords go where region() puts the exact loops: on the layer of an artwork's, in its form.
    const std::size_t first = current_.value_or(0);
    const std::size_t last = current_ ? *current_ + 1 : layerGroups_.size();
    for (std::size_t i = first; i < last; ++i) {
        if (form_ == DxfForm::R12) {
            for (const CurveLoop& fitted : region.loops)
                loop(fitted.chords, layerGroups_[i], vertexHeads_[i]);
        } else if (fills_) {
            hatch(region, layerGroups_[i]);
        } else {
            for (const CurveLoop& fitted : region.loops)
                lightLoop(fitted.chords, layerGroups_[i]);
        }
    }
}

void DxfWriter::end()
{
    if (form_ == DxfForm::R12) {
        sink_.write("0\nENDSEC\n0\nEOF\n");
        return;
    }
    sink_.write(Expand(kR2000Tail) + Layout("13", "1712", "Model", "0", "D") +
                Layout("14", "688", "Layout1", "1", "E") + Expand("0 ENDSEC|0 EOF"));
}

}  // namespace tessoval
