// The board's geometry: the request checked, the part of the picture the board is made of, its pitch and limits.
#include "engine/BoardGeometry.h"

#include <optional>
#include <string>

#include "engine/CurveBoard.h"
#include "engine/InkWords.h"
#include "formats/Formats.h"
#include "formats/KiCadForms.h"
#include "formats/KiCadNames.h"
#include "formats/LayerNames.h"
#include "shapes/Crop.h"
#include "shapes/Size.h"

namespace tessoval {
namespace {

// Pads are KiCad's, of copper outlines on the outer layers; a net is a board's, for its pads.
void CheckPads(const BoardRequest& request)
{
    const FormatInfo& format = InfoOf(request.format);
    if (request.pads) {
        if (!format.shapes.pads)
            throw BoardError("Pads are KiCad's: --pads goes with " +
                             FormatNamesWhere([](const FormatInfo& row) { return row.shapes.pads; }, " and ") +
                             ", not " + std::string(format.name));
        if (request.settings.layer != 1 && request.settings.layer != 6)
            throw BoardError("Pads go on top or bottom copper");
        if (request.shapes != ShapeKind::Outlines)
            throw BoardError("Pads are made of outlines: --pads does not go with --shapes tracks");
        if (request.curves.art)
            throw BoardError("Pads are exact outlines: give no --shapes curves with --pads");
        if (const std::optional<std::string> fault = PadNumberFault(*request.pads))
            throw BoardError(*fault);
    }
    if (request.net) {
        if (!request.pads)
            throw BoardError("--net names the net of the pads: give --pads too");
        if (!format.shapes.net)
            throw BoardError("A footprint holds no net: --net goes with " +
                             FormatNamesWhere([](const FormatInfo& row) { return row.shapes.net; }, " and "));
        if (const std::optional<std::string> fault = NetNameFault(*request.net))
            throw BoardError(*fault);
    }
}

// LayoutOf for a request CheckShapesAndMask has passed.
BoardLayout LayoutOfCheckedRequest(std::int32_t width, std::int32_t height, const BoardRequest& request)
{
    BoardLayout layout;
    layout.width = width;
    layout.height = height;
    layout.layer = request.settings.layer;
    layout.trackWidth = request.settings.width;
    layout.outlines = request.shapes == ShapeKind::Outlines;
    layout.pitch = std::int64_t{request.settings.width} * kNanometresPerMil;
    if (layout.outlines) {
        try {
            layout.pitch = PitchOf(request.size, width, request.settings.width);
        } catch (const SizeError& error) {
            throw BoardError(error.what());
        }
    }
    if (request.mask)
        layout.mask = MaskOf(request.settings.layer);
    if (request.curves.art && request.maskMargin > 0)
        throw BoardError("A grown mask needs exact outlines: not with curves");
    if (FitsCurves(request) && TolerancePixels(request.curves, layout.pitch) > 10)
        throw BoardError("The tolerance must be at most 10 pixels (" + MillimetreText(10 * layout.pitch) +
                         " mm at this pitch)");
    // A margin of half a pixel or more reaches the next pixels' centres.
    // KiCad pads carry the margin as their own, exactly: their mask is the copper's.
    layout.maskApart = layout.mask && layout.outlines && !request.pads && request.maskMargin * 2 >= layout.pitch;
    if (layout.mask)
        layout.maskMargin = request.maskMargin;
    if (layout.maskApart)
        layout.maskReach = static_cast<std::int32_t>(request.maskMargin / layout.pitch + 1);
    layout.name = request.name;
    layout.kicad = request.kicad.value_or(OldestKiCadFormFor(request));
    if (request.pads)
        layout.pads = *request.pads;
    if (request.net)
        layout.net = *request.net;
    layout.dxf = request.dxf;
    return layout;
}

// The geometry of a board of `part`, the request already checked.
BoardGeometry CheckedGeometry(const PictureArea& part, const BoardRequest& request)
{
    BoardGeometry geometry{part, LayoutOfCheckedRequest(part.width, part.height, request)};
    CheckLayoutFor(request.format, geometry.layout);
    return geometry;
}

}  // namespace

void CheckShapesAndMask(const BoardRequest& request)
{
    const bool outlines = request.shapes == ShapeKind::Outlines;
    const FormatInfo& format = InfoOf(request.format);
    const std::string aFile(format.aFile);
    if ((request.curves.art || request.curves.outline) && !format.shapes.curves)
        throw BoardError(aFile + " holds tracks only");
    if ((request.curves.art || request.curves.outline) && !outlines)
        throw BoardError("Curves are fitted to outlines: use --shapes outlines or curves");
    if (outlines && !format.shapes.outlines)
        throw BoardError(aFile + " holds tracks only");
    if (!outlines && !format.shapes.tracks)
        throw BoardError(aFile + " holds outlines only");
    if (!outlines && request.size.kind != SizeChoice::Kind::Width)
        throw BoardError("Tracks are one width apart: choose the size with --width, or use --shapes outlines");
    if (request.mask) {
        if (format.mask == HeldIn::Nowhere)
            throw BoardError(aFile + " has no mask layer");
        if (!MaskOf(request.settings.layer))
            throw BoardError("A mask opening goes with top or bottom copper");
    }
    CheckPads(request);
    const std::int32_t oldest = OldestKiCadFormFor(request);
    if (request.kicad && *request.kicad < oldest)
        throw BoardError("This footprint needs KiCad " + std::to_string(oldest) + "'s form or a later one");
}

std::int32_t OldestKiCadFormFor(const BoardRequest& request)
{
    // Lines and polygons are in KiCad 6's form; pads bring the footprint's allow_soldermask_bridges of KiCad 7.
    return request.pads ? kOldestKiCadWithPads : kOldestKiCad;
}

BoardLayout LayoutOf(std::int32_t width, std::int32_t height, const BoardRequest& request)
{
    CheckShapesAndMask(request);
    return LayoutOfCheckedRequest(width, height, request);
}

BoardGeometry GeometryOf(const PictureArea& part, const BoardRequest& request)
{
    CheckShapesAndMask(request);
    return CheckedGeometry(part, request);
}

BoardGeometry GeometryOf(const InkPicture& picture, const BoardRequest& request)
{
    CheckShapesAndMask(request);
    PictureArea part{0, 0, picture.width(), picture.height()};
    if (request.crop)
        ink::WithInkWords(picture, request, [&](const auto& words) {
            ink::WithArtwork(words, request.artwork, [&](const auto& artwork) {
                const InkBox box = FindInkBox(artwork);
                part = {box.left, box.top, box.width, box.height};
            });
        });
    else
        ink::RefuseAnotherThreshold(picture, request);
    return CheckedGeometry(part, request);
}

void CheckBoardRequest(std::int32_t width, std::int32_t height, const BoardRequest& request)
{
    // A cropped picture's size is known only once its ink is read: the engine checks it then.
    if (request.crop) {
        CheckShapesAndMask(request);
        return;
    }
    GeometryOf(PictureArea{0, 0, width, height}, request);
}

}  // namespace tessoval
