// The drawing module's entry: lettering and the kinds Qt reads, for a program that loads them on demand.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <cstdio>
#include <memory>

#include "pictures/drawn/Drawing.h"
#include "pictures/drawn/DrawnKinds.h"
#include "pictures/drawn/Images.h"
#include "pictures/drawn/Lettering.h"
#include "pictures/drawn/SvgLayers.h"

namespace tessoval {
namespace {

// Gives a program without Qt headers one table of plain function pointers for lettering, SVG and
// icons. StartLettering makes the single application object held here, which fonts need, so it
// comes before Draw, and EndLettering destroys it. Text passes from locale bytes to QString, and
// the drawn QImage goes back as a Picture.
std::unique_ptr<QGuiApplication> application;

// Qt's own complaints (a missing runtime folder) are not the converter's; failures still reach standard error.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "tessoval-convert: %s\n", message.toLocal8Bit().constData());
}

void StartLettering(int& argc, char** argv)
{
    // Qt picks its platform while the application is constructed, so this must be set first; a
    // variable that is set but empty counts as absent.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietQtMessages);
    // QGuiApplication keeps the reference to argc, so the caller's argc and argv must outlive it.
    application = std::make_unique<QGuiApplication>(argc, argv);
}

void EndLettering() { application.reset(); }

Picture Draw(const LetteringText& text)
{
    LetteringRequest request;
    request.text = QString::fromLocal8Bit(text.text.c_str());
    if (text.family)
        request.family = QString::fromLocal8Bit(text.family->c_str());
    if (text.fontFile)
        request.fontFile = *text.fontFile;
    // At a pitch of 100,000 nm, the default height comes to 50 pixels.
    request.heightNm = text.heightNm.value_or(kDefaultLetteringHeightNm);
    request.pitchNm = text.pitchNm;
    return PictureFromImage(DrawLettering(request));
}

}  // namespace
}  // namespace tessoval

extern "C" __attribute__((visibility("default"))) const tessoval::DrawingModule* tessoval_drawing_module()
{
    // The initialisers go by position, so they must follow the struct's field order.
    static const tessoval::DrawingModule module{tessoval::kDrawingAbi, sizeof(tessoval::DrawingModule),
                                                tessoval::StartLettering, tessoval::EndLettering, tessoval::Draw,
                                                &tessoval::QtDrawnKinds(), tessoval::SvgLayerLabels,
                                                tessoval::DrawSvgLayer};
    return &module;
}
