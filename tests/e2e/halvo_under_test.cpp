// The program as a user starts it, but pointed at a local rates service: the end-to-end tests
// cannot rebuild it for each service's port, and they must trust that service's own CA.
//
//   halvo-under-test --endpoint-prefix https://127.0.0.1:PORT/apijsonv2.php?token= --ca-file CA
//
// Everything else is what the program's own entry does; Qt reads none of these arguments.
#include "halvo/app/application.h"
#include "halvo/app/main_form.h"

#include <cstdio>
#include <string>

namespace {

int usage() {
    std::fputs("usage: halvo-under-test --endpoint-prefix PREFIX --ca-file FILE\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QString endpointPrefix;
    halvo::net::CallOptions callOptions;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--endpoint-prefix" && i + 1 < argc)
            endpointPrefix = QString::fromUtf8(argv[++i]);
        else if (arg == "--ca-file" && i + 1 < argc)
            callOptions.caFile = argv[++i];
        else
            return usage();
    }
    if (endpointPrefix.isEmpty() || callOptions.caFile.empty())
        return usage();

    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    static char fallbackName[] = "halvo-api-tester";
    char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    halvo::app::TApplication app(qtArgc, qtArgv);
    halvo::app::setUpApplication();

    halvo::app::TForm1 form(nullptr, endpointPrefix, std::move(callOptions));
    halvo::app::Form1 = &form;
    form.show();
    const int code = QApplication::exec();
    halvo::app::Form1 = nullptr;
    return code;
}
