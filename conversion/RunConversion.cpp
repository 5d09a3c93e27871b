// The Convert command.
#include "conversion/RunConversion.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "platform/io/FileSystem.h"
#include "platform/io/TextFile.h"
#include "platform/picture/PictureBoard.h"
#include "ui/Pcb1.h"

namespace tessoval {

Picture PictureToConvert(const TPcb1& window)
{
    // Converting before any picture has loaded reads the picture area's empty picture: background only.
    // A blank picture is made only when none is loaded: one of a large picture's size costs as much as it.
    const std::optional<Picture>& shown = window.Image1->picture();
    return shown ? *shown : Picture::blank(window.Image1->width(), window.Image1->height());
}

BoardRequest ConversionRequest()
{
    return BoardRequest{Conversion};
}

void RunConversion(TPcb1& window)
{
    TFileDialog& save = window.SaveDialog1;
    save.fileName = FromPath(ChangeFileExt(ToPath(window.OpenDialog1.fileName), ".pcb"));
    if (!DialogSeam::current().execute(save, &window))
        return;
    // Whatever extension was typed, the board file's is ".Pcb".
    const std::string name = ChangeFileExt(ToPath(save.fileName), ".Pcb");
    save.fileName = FromPath(name);
    RefuseOverwritingPicture(ToPath(window.OpenDialog1.fileName), name);
    if (FileExists(name)) {
        const QString question = QString::fromUtf8("文件 \"") + save.fileName + QString::fromUtf8("\" 已经存在，覆盖吗?");
        if (DialogSeam::current().warningYesNo(question, &window) == ModalResult::No)
            return;
    }

    const Picture picture = PictureToConvert(window);

    TextFile file = TextFile::createOrTruncate(name);
    window.Gauge1->show();
    TGauge* gauge = window.Gauge1;
    // Workers find and format; this thread writes, and paints the gauge between the parts.
    BoardRequest request = ConversionRequest();
    request.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    WriteBoard(picture, request, file, [gauge](int percent) { gauge->setProgress(percent); });
    window.Gauge1->hide();
    file.close();

    Statistics.files = SaturatingAdd(Statistics.files, 1);
    Statistics.bytes = SaturatingAdd(Statistics.bytes, FileSizeOf(name));
}

}  // namespace tessoval
