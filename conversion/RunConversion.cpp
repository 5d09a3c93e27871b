// The Convert command.
#include "conversion/RunConversion.h"

#include <QFile>

#include "conversion/BoardFileWriter.h"
#include "conversion/PictureTracks.h"
#include "platform/io/FileSystem.h"
#include "platform/io/TextFile.h"
#include "ui/Pcb1.h"

namespace tessoval {

void RunConversion(TPcb1& window)
{
    TFileDialog& save = window.SaveDialog1;
    save.fileName = QFile::decodeName(ChangeFileExt(QFile::encodeName(window.OpenDialog1.fileName).toStdString(), ".pcb").c_str());
    if (!DialogSeam::current().execute(save, &window))
        return;
    const std::string name = ChangeFileExt(QFile::encodeName(save.fileName).toStdString(), ".Pcb");
    save.fileName = QFile::decodeName(name.c_str());
    if (FileExists(name)) {
        const QString question = QString::fromUtf8("文件 \"") + save.fileName + QString::fromUtf8("\" 已经存在，覆盖吗?");
        if (DialogSeam::current().warningYesNo(question, &window) == ModalResult::No)
            return;
    }

    // Converting before any picture has loaded reads the picture area's empty picture: background only.
    const Picture picture = window.Image1->picture().value_or(
        Picture::blank(window.Image1->width(), window.Image1->height()));
    const ConversionSettings settings = Conversion;

    TextFile file = TextFile::createOrTruncate(name);
    BoardFileWriter writer(file);
    writer.begin(picture.height(), settings);
    window.Gauge1->show();
    TGauge* gauge = window.Gauge1;
    ExtractPictureTracks(
        picture, settings, [&writer](const Track& track) { writer.track(track); },
        [gauge](int percent) { gauge->setProgress(percent); });
    window.Gauge1->hide();
    writer.end();
    file.close();

    Statistics.files = SaturatingAdd(Statistics.files, 1);
    Statistics.bytes = SaturatingAdd(Statistics.bytes, FileSizeOf(name));
}

}  // namespace tessoval
