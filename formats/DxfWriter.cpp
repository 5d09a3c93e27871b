// The drawing's text.
#include "formats/DxfWriter.h"

#include <string>

#include "formats/DecimalText.h"
#include "formats/LayerNames.h"

namespace tessoval {
namespace {

// A coordinate in nm as mm: every pixel corner is a whole number of nm, so six decimals are exact.
char* PutMillimetres(char* out, std::int64_t nanometres)
{
    return PutDecimal(out, nanometres, 6);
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
    height_ = layout.height;
    pitch_ = layout.pitch;
    layerGroups_.clear();
    std::vector<LayerCode> layers{layout.layer};
    if (layout.mask)
        layers.push_back(*layout.mask);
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
    }
    head += "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    sink_.write(head);
}

void DxfWriter::track(const Track&)
{
    throw BoardError("A DXF drawing holds outlines only");
}

void DxfWriter::loop(const Loop& loop, const std::string& layerGroup)
{
    sink_.write("0\nPOLYLINE\n");
    sink_.write(layerGroup);
    sink_.write("66\n1\n10\n0.0\n20\n0.0\n30\n0.0\n70\n1\n");
    constexpr std::size_t kVertexRoom = 80;
    for (const GridPoint& point : loop) {
        char* const begin = sink_.reserve(kVertexRoom + layerGroup.size());
        char* out = begin;
        auto put = [&out](std::string_view text) {
            for (char c : text)
                *out++ = c;
        };
        put("0\nVERTEX\n");
        put(layerGroup);
        put("10\n");
        out = PutMillimetres(out, point.x * pitch_);
        put("\n20\n");
        out = PutMillimetres(out, (height_ - point.y) * pitch_);
        put("\n30\n0.0\n");
        sink_.commit(static_cast<std::size_t>(out - begin));
    }
    sink_.write("0\nSEQEND\n");
    sink_.write(layerGroup);
}

void DxfWriter::region(const Region& region)
{
    for (const std::string& layerGroup : layerGroups_) {
        loop(region.outer, layerGroup);
        for (const Loop& hole : region.holes)
            loop(hole, layerGroup);
    }
}

void DxfWriter::end()
{
    sink_.write("0\nENDSEC\n0\nEOF\n");
}

}  // namespace tessoval
