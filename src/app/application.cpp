#include "halvo/app/application.h"

#include "app_dialogs.h"
#include "unheard_events.h"

#include <QFont>
#include <QIcon>

namespace halvo::app {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    guardHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void setUpApplication() {
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans"),
                                QStringLiteral("Noto Sans Arabic")});
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    QApplication::setFont(font);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/halvo/app-icon.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("halvo-api-tester"));
    installUnheardEventsFilter();
}

} // namespace halvo::app
