// The application object: a QApplication whose event delivery never lets an exception reach
// Qt. Handlers of the main window catch at their own boundary (guardHandler); this is the
// safety net for anything else that throws while an event is delivered.
#pragma once

#include <QApplication>

namespace halvo::app {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The application-wide look: the window font (Tahoma, 11-pixel character height, falling back
// to a family with Persian glyphs), the program icon and the desktop file name; and only the
// accessibility events a screen reader can act on go to the platform's bridge.
void setUpApplication();

} // namespace halvo::app
