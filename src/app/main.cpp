// Program entry: no arguments or settings are read; returns when the main window was closed.
#include "halvo/app/application.h"
#include "halvo/app/main_form.h"

int main(int argc, char** argv) {
    // Positions and sizes are device pixels at any screen resolution.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

    // The application object gets the program's name and nothing else: Qt's own options
    // (-style, -reverse, -qwindowtitle, -platform ...) would change the window's caption,
    // place, direction and look, and the program takes no arguments.
    static char fallbackName[] = "halvo-api-tester";
    char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    halvo::app::TApplication app(qtArgc, qtArgv);
    halvo::app::setUpApplication();

    halvo::app::TForm1 form;
    halvo::app::Form1 = &form;
    form.show();
    const int code = QApplication::exec();
    halvo::app::Form1 = nullptr;
    return code;
}
