// The application object.
#include "platform/gui/Application.h"

#include <QApplication>

#include "platform/gui/Dialogs.h"

namespace tessoval {

TApplication& TApplication::instance()
{
    static TApplication application;
    return application;
}

void TApplication::showException(std::exception_ptr error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    DialogSeam::current().showError(title_, text);
}

int TApplication::run()
{
    return QApplication::exec();
}

}  // namespace tessoval
