// Fixture base for the suites of the details window's History and Chart: the real main
// window pressing Call WebAPI against a scripted local HTTPS server, reply after reply.
#pragma once

#include "call_details_history.h"
#include "call_details_window.h"
#include "call_history.h"
#include "halvo/app/main_form.h"

#include "halvo/testkit/scripted_server.h"
#include "halvo/testkit/test_pki.h"
#include "halvo/text/qt_units.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::app {

inline QString units(std::u16string_view text) {
    return text::qStringFromUnits(text);
}

inline std::string replyOf(const std::string& statusLine, const std::string& body) {
    return statusLine +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

inline std::string ratesOf(const std::string& usdPrice, const std::string& time) {
    return R"({"total":1,"items":[{"slug":"usd","p":")" + usdPrice + R"(","t":")" + time +
           R"("}]})";
}

class HistoryWindowSuite : public testing::Test {
protected:
    static void SetUpTestSuite() {
        pki = new testkit::TestPki();
        cert = new testkit::CertFiles(pki->issue("history"));
    }
    static void TearDownTestSuite() {
        delete cert;
        delete pki;
        cert = nullptr;
        pki = nullptr;
    }

    // Presses Call WebAPI once for each reply, in order, in one window.
    void callEach(const std::vector<std::string>& replies) {
        for (const std::string& reply : replies) {
            if (!FServer) {
                FServer = std::make_unique<testkit::ScriptedServer>(
                    std::vector<testkit::ConnectionScript>{{reply}},
                    testkit::ServerOptions(testkit::TlsIdentity{cert->certFile, cert->keyFile}));
                net::CallOptions options;
                options.caFile = pki->caFile();
                FForm = std::make_unique<TForm1>(
                    nullptr, QString::fromStdString(FServer->url("127.0.0.1", "/api?token=")),
                    options);
                FForm->show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
            } else {
                FServer->serveLaterConnectionsWith({reply});
            }
            FForm->Edt_Token->setText(QStringLiteral("T0k3n"));
            QTest::mouseClick(FForm->Btn_CallApi, Qt::LeftButton);
        }
    }

    TCallDetailsWindow* openHistory() {
        FForm->openCallDetails();
        TCallDetailsWindow* window = FForm->callDetailsWindow();
        window->sections()->setCurrentWidget(window->historySection());
        return window;
    }

    QTreeWidget* list() { return FForm->callDetailsWindow()->historySection()->list(); }
    QString cell(int row, int column) {
        const QTreeWidgetItem* item = list()->topLevelItem(row);
        return item ? item->text(column) : QString();
    }
    QString statusLineShown() {
        auto* label = FForm->callDetailsWindow()->findChild<QLabel*>(QStringLiteral("StatusLine"));
        return label ? label->text() : QString();
    }
    QString timeOf(int number) {
        return FForm->callHistory().find(number)->record->endedLocal.toString(
            QStringLiteral("HH:mm:ss"));
    }
    template <typename T> T* part(const char* name) {
        return FForm->callDetailsWindow()->findChild<T*>(QLatin1String(name));
    }

    static inline testkit::TestPki* pki = nullptr;
    static inline testkit::CertFiles* cert = nullptr;
    std::unique_ptr<testkit::ScriptedServer> FServer;
    std::unique_ptr<TForm1> FForm;
};

} // namespace halvo::app
