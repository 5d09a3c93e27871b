// The Convert command.
#include "ui/RunConversion.h"

#include <QStringList>
#include <algorithm>
#include <iterator>
#include <optional>
#include <thread>

#include "formats/Formats.h"
#include "platform/io/FileSystem.h"
#include "platform/io/TextFile.h"
#include "platform/picture/PictureBoard.h"
#include "ui/Pcb1.h"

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

BoardRequest ConversionRequest()
{
    BoardRequest request{Conversion};
    request.artwork = Artwork;
    return request;
}

void RunConversion(TPcb1& window)
{
    TFileDialog& save = window.SaveDialog1;
    const OutputFormat proposed = FormatOfFilter(save.filterIndex);
    const std::string proposedExtension(InfoOf(proposed).proposed);
    save.fileName = FromPath(ChangeFileExt(ToPath(window.OpenDialog1.fileName), proposedExtension));
    if (!DialogSeam::current().execute(save, &window))
        return;
    // The chosen filter alone picks the format, and whatever extension was typed, the file gets the format's.
    BoardRequest request = ConversionRequest();
    request.format = FormatOfFilter(save.filterIndex);
    const std::string name = ChangeFileExt(ToPath(save.fileName), std::string(FormatExtension(request.format)));
    request.name = name;
    // A DXF drawing holds outlines alone.
    if (!InfoOf(request.format).shapes.tracks)
        request.shapes = ShapeKind::Outlines;
    save.fileName = FromPath(name);
    RefuseOverwritingPicture(ToPath(window.OpenDialog1.fileName), name);

    const Picture picture = PictureToConvert(window);
    // A board its format cannot hold is refused before an existing file is touched.
    CheckBoardRequest(picture.width(), picture.height(), request);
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
    WriteBoard(picture, request, file, [gauge](int percent) { gauge->setProgress(percent); });
    window.Gauge1->hide();
    file.close();

    Statistics.files = SaturatingAdd(Statistics.files, 1);
    Statistics.bytes = SaturatingAdd(Statistics.bytes, FileSizeOf(name));
}

}  // namespace tessoval
