// The application object: title, form creation, the message loop, and the one place that catches what an
// event handler throws and shows it in the standard error box.
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

class QLocale;
class QTranslator;

namespace tessoval {

class TApplication {
public:
    static TApplication& instance();

    void setTitle(const QString& title) { title_ = title; }
    const QString& title() const { return title_; }

    // The standard error box for the exception: stop icon, the application's title, the exception's text.
    void showException(std::exception_ptr error);

    // Loads Qt's own translations (file dialogs, standard buttons) for the locale from Qt's translations folder;
    // the program's own texts are not translated. Returns whether a translation was found.
    bool loadQtTranslations(const QLocale& locale);

    // Runs the message loop until the main window has closed.
    int run();

private:
    QString title_;
    std::unique_ptr<QTranslator> qtTranslator_;
};

// Called before the application object is made: the windows' pixels reach an X server through the connection
// rather than through shared memory. A Convert paints the gauge about a hundred times without processing events,
// and through shared memory each paint first waits for the server to have read the one before; through the
// connection they are sent on without waiting. A choice the user made in the environment is kept.
void PrepareDisplayConnection();

// Wraps an event handler: an exception leaving it goes to the application's error box and the program goes on.
template <class Handler>
auto Guarded(Handler handler)
{
    return [handler = std::move(handler)]() mutable {
        try {
            handler();
        } catch (...) {
            TApplication::instance().showException(std::current_exception());
        }
    };
}

}  // namespace tessoval
