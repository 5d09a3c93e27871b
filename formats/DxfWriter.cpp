// The drawing's text.
#include "formats/DxfWriter.h"

#include <cstring>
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
    columns_.make(layout.width + 1, [pitch](char* out, std::int32_t column) {
        return PutMillimetres(out, column * pitch);
    });
    rows_.make(height + 1, [pitch, height](char* out, std::int32_t row) {
        return PutMillimetres(out, (height - row) * pitch);
    });
    layerGroups_.clear();
    vertexHeads_.clear();
    std::vector<LayerCode> layers{layout.layer};
    if (layout.mask)
        layers.push_back(*layout.mask);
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
        out = columns_.put(out, point.x);
        out = Put(out, "\n20\n");
        out = rows_.put(out, point.y);
        out = Put(out, "\n30\n0.0\n");
        sink_.commit(static_cast<std::size_t>(out - begin));
    }
    sink_.write("0\nSEQEND\n");
    sink_.write(layerGroup);
}

void DxfWriter::region(const Region& region)
{
    for (std::size_t i = 0; i < layerGroups_.size(); ++i) {
        loop(region.outer, layerGroups_[i], vertexHeads_[i]);
        for (const Loop& hole : region.holes)
            loop(hole, layerGroups_[i], vertexHeads_[i]);
    }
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

void DxfWriter::curves(const CurveRegion& region)
{
    for (std::size_t i = 0; i < layerGroups_.size(); ++i)
        for (const CurveLoop& fitted : region.loops)
            loop(fitted.chords, layerGroups_[i], vertexHeads_[i]);
}

void DxfWriter::end()
{
    sink_.write("0\nENDSEC\n0\nEOF\n");
}

}  // namespace tessoval
