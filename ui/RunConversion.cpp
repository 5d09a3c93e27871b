// The Convert command.
#include "ui/RunConversion.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <optional>
#include <thread>

#include "formats/FabRules.h"
#include "formats/Formats.h"
#include "formats/LayerNames.h"
#include "io/FileSystem.h"
#include "engine/HalftoneBoard.h"
#include "io/TextFile.h"
#include "pictures/PictureDarkness.h"
#include "pictures/PictureBoard.h"
#include "ui/LayeredConversion.h"
#include "ui/Pcb1.h"
#include "ui/Preview.h"

namespace tessoval {

QString BoardFileFilters()
{
    QStringList filters;
    for (const FormatInfo& row : kFormats)
        filters << QString::fromUtf8(row.saveFilter.data(), static_cast<qsizetype>(row.saveFilter.size()));
    return filters.join(QLatin1Char('|'));
}

OutputFormat FormatOfFilter(int filterIndex)
{
    const int count = static_cast<int>(std::size(kFormats));
    return filterIndex >= 1 && filterIndex <= count ? kFormats[filterIndex - 1].format : OutputFormat::Protel;
}

Picture PictureToConvert(const TPcb1& window)
{
    // Converting before any picture has loaded reads the picture area's empty picture: background only.
    // A blank picture is made only when none is loaded: one of a large picture's size costs as much as it.
    const std::optional<Picture>& shown = window.Image1->picture();
    return shown ? *shown : Picture::blank(window.Image1->width(), window.Image1->height());
}

int FilterOfFormat(OutputFormat format)
{
    for (std::size_t i = 0; i < std::size(kFormats); ++i)
        if (kFormats[i].format == format)
            return static_cast<int>(i) + 1;
    return 1;
}

bool DrawnAtPitch(const TPcb1& window)
{
    if (window.letteringWidth)
        return true;
    const QString name = window.OpenDialog1.fileName;
    return window.Image1->picture() && name.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
}

bool WritesMask(OutputFormat format, LayerCode layer)
{
    return InfoOf(format).mask == HeldIn::File && MaskOf(layer).has_value();
}

bool WritesPads(OutputFormat format, LayerCode layer)
{
    return InfoOf(format).shapes.pads && (layer == 1 || layer == 6);
}

BoardRequest WithChoices(BoardRequest base, const BoardChoices& choices, bool drawnAtPitch)
{
    BoardRequest request = std::move(base);
    request.format = choices.format;
    const FormatShapes held = InfoOf(choices.format).shapes;
    request.shapes = !held.outlines ? ShapeKind::Tracks : !held.tracks ? ShapeKind::Outlines : choices.shapes;
    request.size = {};
    if (request.shapes == ShapeKind::Outlines && choices.sizeHundredths > 0 && !drawnAtPitch) {
        request.size.kind = SizeChoice::Kind::Size;
        request.size.length = Nanometres{choices.sizeHundredths} * (kNanometresPerMm / 100);
    }
    request.crop = choices.crop;
    request.mask = choices.mask && WritesMask(choices.format, request.settings.layer);
    // The opening's margin: the one chosen, else the maker's expansion.
    request.maskMargin = 0;
    if (request.mask && request.shapes == ShapeKind::Outlines) {
        if (choices.maskMarginMicrons >= 0)
            request.maskMargin = Nanometres{choices.maskMarginMicrons} * 1000;
        else if (const FabPreset* preset = FabPresetNamed(choices.fab))
            request.maskMargin = DefaultMaskMargin(*preset);
    }
    // An artwork's silkscreen is kept the maker's clearance from the mask's openings.
    if (const FabPreset* preset = FabPresetNamed(choices.fab))
        request.silkClearance = preset->silkToOpening.value_or(0);
    if (!choices.pads.empty() && WritesPads(choices.format, request.settings.layer) &&
        request.shapes == ShapeKind::Outlines) {
        request.pads = choices.pads;
        if (!choices.net.empty() && InfoOf(choices.format).shapes.net)
            request.net = choices.net;
    }
    // A half-tone is circles and outlines of its own: what it cannot be is left out where it is chosen.
    if (choices.halftone && held.outlines) {
        request.shapes = ShapeKind::Outlines;
        request.crop = false;
        request.mask = false;
        request.maskMargin = 0;
        request.pads.reset();
        request.net.reset();
        const std::optional<std::int64_t> cell =
            choices.cellMicrons > 0 ? std::optional<std::int64_t>(std::int64_t{choices.cellMicrons} * 1000)
                                    : std::nullopt;
        request.halftone = HalftoneRules(request.settings.layer, FabPresetNamed(choices.fab), cell);
        return request;
    }
    // Pads are exact outlines: where the board gets pads, 平滑 is left out.
    request.curves.art = choices.curves && request.shapes == ShapeKind::Outlines && !request.pads;
    // Curves' mask is their own chords: a maker's expansion is left to the maker there.
    if (request.curves.art && choices.maskMarginMicrons < 0)
        request.maskMargin = 0;
    return request;
}

std::string ProposedBoardName(const TPcb1& window, OutputFormat format)
{
    const std::string picture = ToPath(window.OpenDialog1.fileName);
    const std::string extension(InfoOf(format).proposed);
    const std::string name = ChangeFileExt(picture, extension);
    // A picture of the format itself (an SVG drawing to SVG) would be its own board, which is refused.
    if (name == picture || SameFile(picture, name))
        return ChangeFileExt(picture, "-board" + extension);
    return name;
}

BoardRequest ConversionRequest(const TPcb1& window)
{
    BoardRequest request{Conversion};
    request.artwork = Artwork;
    request = WithChoices(request, Choices, DrawnAtPitch(window));
    // Named as Convert would write it when its name is taken as proposed: a KiCad footprint is named by its file.
    request.name =
        ChangeFileExt(ProposedBoardName(window, request.format), std::string(FormatExtension(request.format)));
    return request;
}

BoardGeometry CheckBeforeWriting(const Picture& picture, const BoardRequest& request)
{
    return GeometryOf(picture, request);
}

void RunConversion(TPcb1& window)
{
    TFileDialog& save = window.SaveDialog1;
    // The format chosen in the preview's bar is the filter shown first, and a filter chosen here chooses it.
    save.filterIndex = FilterOfFormat(Choices.format);
    save.fileName = FromPath(ProposedBoardName(window, Choices.format));
    if (!DialogSeam::current().execute(save, &window))
        return;
    // The chosen filter alone picks the format, and whatever extension was typed, the file gets the format's.
    if (FormatOfFilter(save.filterIndex) != Choices.format) {
        Choices.format = FormatOfFilter(save.filterIndex);
        if (TPreview* preview = window.preview())
            preview->setChoices(Choices);
        window.followPreview();
    }
    BoardRequest request = ConversionRequest(window);
    const std::string name = ChangeFileExt(ToPath(save.fileName), std::string(FormatExtension(request.format)));
    request.name = name;
    save.fileName = FromPath(name);
    RefuseOverwritingPicture(ToPath(window.OpenDialog1.fileName), name);

    // An SVG picture drawn to another size than the choices give now is drawn again first.
    DrawSvgToSize(window);
    const Picture picture = PictureToConvert(window);
    // Several layers, or copper and its mask as Gerber, are written as the 图层 row says.
    if (ConvertLayered(window, picture, request, name))
        return;
    // A board its format cannot hold is refused before an existing file is touched.
    std::optional<BoardGeometry> geometry;
    if (request.halftone)
        HalftoneLayout(picture.width(), picture.height(), request);
    else
        geometry = CheckBeforeWriting(picture, request);
    if (FileExists(name)) {
        const QString question = QString::fromUtf8("文件 \"") + save.fileName + QString::fromUtf8("\" 已经存在，覆盖吗?");
        if (DialogSeam::current().warningYesNo(question, &window) == ModalResult::No)
            return;
    }

    TextFile file = TextFile::createOrTruncate(name);
    window.Gauge1->show();
    TGauge* gauge = window.Gauge1;
    // Workers find and format; this thread writes, and paints the gauge between the parts.
    request.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const auto progress = [gauge](int percent) { gauge->setProgress(percent); };
    if (request.halftone)
        WriteHalftoneBoard(PictureDarkness(picture, request.artwork.negative), request, file, progress);
    else
        WriteBoard(picture, request, *geometry, file, progress);
    window.Gauge1->hide();
    file.close();

    const auto bytes = FileSizeOf(name);
    Statistics.files = SaturatingAdd(Statistics.files, 1);
    Statistics.bytes = SaturatingAdd(Statistics.bytes, bytes);
    window.showSaved(QFileInfo(save.fileName).fileName(), static_cast<std::uint64_t>(bytes));
}

}  // namespace tessoval
