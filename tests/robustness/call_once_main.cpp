// robustness_call_once: the whole program path once, for valgrind. Starts the local HTTPS rates
// service in this process, shows the main window (offscreen unless a platform is chosen)
// pointed at it, presses "Call WebAPI" with the token "demo" from inside the event loop,
// checks that the call succeeded, paints the window once, closes the window and leaves the loop the
// way the program does. Exit code 0 when the call succeeded and everything shut down, 1 otherwise.
#include "app_dialogs.h"
#include "halvo/app/application.h"
#include "halvo/app/main_form.h"

#include "halvo/fake_service/fake_rates_service.h"
#include "halvo/testkit/test_pki.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

    halvo::testkit::TestPki pki;
    const halvo::testkit::CertFiles cert = pki.issue("rates");
    halvo::fake::FakeRatesService service(
        {halvo::testkit::readTextFile(cert.certFile), halvo::testkit::readTextFile(cert.keyFile)});

    halvo::app::TApplication app(argc, argv);
    halvo::app::setUpApplication();

    // A box would wait for a user who is not there; record it as a failure instead.
    bool boxShown = false;
    halvo::app::setBoxHookForTesting(
        [&boxShown](halvo::app::BoxKind, const QString&, const QString& text) {
            std::cerr << "unexpected box: " << text.toStdString() << "\n";
            boxShown = true;
        });

    halvo::net::CallOptions options;
    options.caFile = pki.caFile();
    const QString prefix =
        QStringLiteral("https://127.0.0.1:%1/apijsonv2.php?token=").arg(service.port());
    bool succeeded = false;
    {
        halvo::app::TForm1 form(nullptr, prefix, options);
        halvo::app::Form1 = &form;
        form.show();
        QTimer::singleShot(0, &form, [&form, &succeeded] {
            form.Edt_Token->setText(QStringLiteral("demo"));
            form.Btn_CallApi->click();
            succeeded = form.Lbl_HttpStatus->text() == QStringLiteral("HTTP/1.1 200 OK") &&
                        form.Lbl_TotalRows->isVisible() && form.Lbl_TotalRows->text().toInt() > 0;
            // Paints every control once with what the call left on it: the tree, the grid.
            const bool painted = !form.grab().isNull();
            succeeded = succeeded && painted;
            std::cout << "status: " << form.Lbl_HttpStatus->text().toStdString()
                      << ", rows: " << form.Lbl_TotalRows->text().toStdString() << std::endl;
            form.close();
        });
        QApplication::exec();
        halvo::app::Form1 = nullptr;
    }
    halvo::app::setBoxHookForTesting({});
    service.stop();
    return succeeded && !boxShown && service.requestsServed() == 1 ? 0 : 1;
}
