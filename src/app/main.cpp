// Program entry: no arguments or settings are read; returns when the main window was closed.
#include "application.h"
#include "main_form.h"

int main(int argc, char** argv) {
    // Positions and sizes are device pixels at any screen resolution.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    halvo::app::TuneMemoryForLargeReplies();

    halvo::app::TApplication app(argc, argv);
    halvo::app::SetUpApplication();

    halvo::app::TForm1 form;
    halvo::app::Form1 = &form;
    form.show();
    const int code = QApplication::exec();
    halvo::app::Form1 = nullptr;
    return code;
}
