// The application object.
#include "widgets/Application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <new>

#include "widgets/Dialogs.h"

namespace tessoval {

void PrepareDisplayConnection()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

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
    } catch (const std::bad_alloc&) {
        text = QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    DialogSeam::current().showError(title_, text);
}

bool TApplication::loadQtTranslations(const QLocale& locale)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    if (qtTranslator_)
        QCoreApplication::removeTranslator(qtTranslator_.get());
    QCoreApplication::installTranslator(translator.get());
    qtTranslator_ = std::move(translator);
    return true;
}

int TApplication::run()
{
    return QApplication::exec();
}

}  // namespace tessoval
