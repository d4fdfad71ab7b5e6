// The call details window as a user meets it: the real main window, offscreen, pressing Call
// WebAPI against a scripted local HTTPS server per case, then the details opened by the keys
// and menus a user would use. Fixed texts are asserted by their code points; what the parts
// made elsewhere compute (the diagnosis, the quota, the timeline) is asserted to be shown as
// they give it.
#include "call_details_window.h"

#include "call_details_text.h"
#include "call_facts.h"
#include "call_history.h"
#include "call_record.h"
#include "fake_service_suite.h"
#include "halvo/app/main_form.h"
#include "halvo/app/reply_parse.h"
#include "halvo/widgets/reply_view.h"
#include "halvo/widgets/result_memo.h"

#include "halvo/jsonview/jsontreeview.h"
#include "halvo/net/copy_as.h"
#include "halvo/net/quota.h"
#include "halvo/testkit/scripted_server.h"
#include "halvo/text/qt_units.h"
#include "halvo/widgets/adv_column_grid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace halvo::app {
namespace {

using testkit::ConnectionScript;

constexpr char kToken[] = "SeCrEt-42";

std::string replyOf(const std::string& statusLine, const std::vector<std::string>& headers,
                    const std::string& body) {
    std::string reply = statusLine + "\r\n";
    for (const std::string& header : headers)
        reply += header + "\r\n";
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return reply + body;
}

QString units(std::u16string_view text) {
    return text::qStringFromUnits(text);
}

class CallDetailsTest : public FakeServiceSuite {
protected:
    static void SetUpTestSuite() {
        FakeServiceSuite::SetUpTestSuite();
        cert = new testkit::CertFiles(pki->issue("details"));
    }
    static void TearDownTestSuite() {
        delete cert;
        cert = nullptr;
        FakeServiceSuite::TearDownTestSuite();
    }

    // Serves the scripts (the port known to them), then presses Call WebAPI with the token.
    void call(const testkit::ScriptedServer::ScriptMaker& scripts) {
        FServer = std::make_unique<testkit::ScriptedServer>(
            scripts, testkit::ServerOptions(testkit::TlsIdentity{cert->certFile, cert->keyFile}));
        const QString prefix = QString::fromStdString(FServer->url("127.0.0.1", "/api?token="));
        if (!FForm || FForm->endpointPrefix() != prefix) {
            FForm = std::make_unique<TForm1>(nullptr, prefix, trustingOptions());
            FForm->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
        }
        FForm->Edt_Token->setText(QLatin1String(kToken));
        QTest::mouseClick(FForm->Btn_CallApi, Qt::LeftButton);
        ASSERT_NE(FForm->lastCall(), nullptr);
    }
    // The same server and window, the next connection answered with reply.
    void callAgain(const std::string& reply) {
        FServer->serveLaterConnectionsWith({reply});
        QTest::mouseClick(FForm->Btn_CallApi, Qt::LeftButton);
    }
    void call(const std::string& reply) {
        call([reply](std::uint16_t) { return std::vector<ConnectionScript>{{reply}}; });
    }

    TCallDetailsWindow* openWindow() {
        FForm->openCallDetails();
        return FForm->callDetailsWindow();
    }

    template <typename T> T* part(const char* name) {
        T* found = FForm->callDetailsWindow()->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString value(const char* name) {
        auto* label = part<QLabel>(name);
        return label ? label->text() : QString();
    }
    bool rowShown(const char* name) {
        auto* label = part<QLabel>(name);
        return label && !label->isHidden();
    }

    static inline testkit::CertFiles* cert = nullptr;
    std::unique_ptr<testkit::ScriptedServer> FServer;
    std::unique_ptr<TForm1> FForm;
};

TEST_F(CallDetailsTest, BeforeAnyCallItSaysSo) {
    FForm = std::make_unique<TForm1>(nullptr, prefix(), trustingOptions());
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    EXPECT_EQ(FForm->lastCall(), nullptr);
    TCallDetailsWindow* window = openWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), FForm.get());
    const QString title = units(u"Call details");
    EXPECT_EQ(title.size(), 12);
    EXPECT_EQ(window->windowTitle(), title);
    const QString none = units(u"No call was made yet.");
    EXPECT_EQ(none.size(), 21);
    EXPECT_EQ(value("Outcome"), none);
    EXPECT_FALSE(rowShown("StatusLine"));
    EXPECT_FALSE(rowShown("Url"));
}

TEST_F(CallDetailsTest, SuccessShowsEveryHeaderAsReceivedAndTheQuotaSentence) {
    const std::string body = R"({"ok":1})";
    call(replyOf("HTTP/1.1 200 OK",
                 {"Content-Type: application/json; charset=\"UTF-8\"", "X-RateLimit-Limit: 1000",
                  "X-RateLimit-Remaining: 997", "X-RateLimit-Reset: 720",
                  "RateLimit: limit=1000, remaining=997, reset=720", "Set-Cookie: a=1",
                  "Set-Cookie: b=2"},
                 body));
    const std::shared_ptr<const TCallRecord> record = FForm->lastCall();
    EXPECT_EQ(record->status, 200);
    EXPECT_EQ(record->statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(record->verdict.kind, ReplyVerdict::Kind::Json);
    EXPECT_TRUE(record->designText.isEmpty());
    ASSERT_NE(record->body, nullptr);
    EXPECT_EQ(*record->body, body);

    openWindow();
    EXPECT_TRUE(FForm->callDetailsWindow()->windowTitle().startsWith(units(u"Call details - ")));
    EXPECT_EQ(FForm->callDetailsWindow()->windowTitle().size(), 23); // "- HH:mm:ss"
    EXPECT_EQ(value("Outcome"),
              text::withVisibleControls(text::qStringFromUtf8(diagnose(outcomeOf(*record)))));
    EXPECT_FALSE(rowShown("ErrorText"));
    EXPECT_EQ(value("StatusLine"), units(u"HTTP/1.1 200 OK"));
    EXPECT_EQ(value("ContentType"), units(u"application/json"));
    EXPECT_EQ(value("Charset"), units(u"UTF-8"));
    EXPECT_EQ(value("DecodedBytes"), units(u"8 bytes"));
    EXPECT_EQ(value("TlsVersion").left(4), units(u"TLSv"));
    EXPECT_FALSE(value("Cipher").isEmpty());
    EXPECT_TRUE(value("CertificateNames").contains(units(u"127.0.0.1")));
    // The URL as the report masks it: the token is not on screen.
    EXPECT_FALSE(value("Url").contains(QLatin1String(kToken)));
    EXPECT_TRUE(value("Url").endsWith(units(u"/api?token=\u2026")));

    const QString headers = part<QPlainTextEdit>("Headers")->toPlainText();
    const QStringList lines = headers.split(u'\n');
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[0], units(u"HTTP/1.1 200 OK"));
    EXPECT_EQ(lines[6], units(u"Set-Cookie: a=1"));
    EXPECT_EQ(lines[7], units(u"Set-Cookie: b=2"));
    const auto quota = net::readQuota(record->report.requests.back().headerLines, record->endedAt);
    EXPECT_EQ(value("Quota"), text::qStringFromUtf8(net::quotaSentence(quota, record->endedAt)));

    QGuiApplication::clipboard()->setText(units(u"untouched"));
    QTest::mouseClick(part<QPushButton>("CopyHeaders"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), headers);
}

TEST_F(CallDetailsTest, ErrorRepliesShowTheirStatusLineBodyAndTheMemosText) {
    struct Case {
        const char* name;
        std::string statusLine;
        std::vector<std::string> headers;
        std::string body;
        std::u16string memoLine;
    };
    const Case cases[] = {
        {"401",
         "HTTP/1.1 401 Unauthorized",
         {"Content-Type: application/json"},
         R"({"error":"unknown token"})",
         u"Error on request: HTTP/1.1 401 Unauthorized [ 0 ]"},
        {"403",
         "HTTP/1.1 403 Forbidden",
         {"Content-Type: application/json"},
         R"({"error":"plan does not cover this API"})",
         u"Error on request: HTTP/1.1 403 Forbidden [ 0 ]"},
        {"429",
         "HTTP/1.1 429 Too Many Requests",
         {"Retry-After: 120", "Content-Type: application/json"},
         R"({"error":"slow down"})",
         u"Error on request: HTTP/1.1 429 Too Many Requests [ 0 ]"},
        {"503",
         "HTTP/1.1 503 Service Unavailable",
         {"Retry-After: Fri, 31 Dec 1999 23:59:59 GMT"},
         "down for maintenance",
         u"Error on request: HTTP/1.1 503 Service Unavailable [ 0 ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call(replyOf(c.statusLine, c.headers, c.body));
        const std::shared_ptr<const TCallRecord> record = FForm->lastCall();
        EXPECT_EQ(record->status, 0);
        EXPECT_EQ(record->statusLine, c.statusLine);
        ASSERT_NE(record->body, nullptr);
        EXPECT_EQ(*record->body, c.body);
        // The main window is as before: its label empty, the memo's line the design's.
        EXPECT_FALSE(FForm->Lbl_HttpStatus->isVisible() &&
                     !FForm->Lbl_HttpStatus->text().isEmpty());
        ASSERT_EQ(FForm->Mem_Result->lines().value(1), units(c.memoLine));

        openWindow();
        EXPECT_EQ(value("ErrorText"), units(c.memoLine));
        EXPECT_TRUE(rowShown("ErrorText"));
        EXPECT_EQ(value("StatusLine"), QString::fromStdString(c.statusLine));
        EXPECT_EQ(value("Outcome"),
                  text::withVisibleControls(text::qStringFromUtf8(diagnose(outcomeOf(*record)))));
        EXPECT_EQ(value("DecodedBytes"), QString::number(c.body.size()) + units(u" bytes"));
        EXPECT_EQ(part<QPlainTextEdit>("Headers")->toPlainText().split(u'\n').value(0),
                  QString::fromStdString(c.statusLine));
        EXPECT_TRUE(part<QPushButton>("SaveReply")->isEnabled());
        // The reply view is given the body itself.
        EXPECT_TRUE(FForm->callDetailsWindow()
                        ->findChild<widgets::TReplyView*>()
                        ->textBox()
                        ->text()
                        .contains(QString::fromStdString(c.body)));
    }
}

TEST_F(CallDetailsTest, RedirectShowsTheHeadOfEachRequestInOrder) {
    call([](std::uint16_t port) {
        const std::string location =
            "https://127.0.0.1:" + std::to_string(port) + "/moved?token=" + kToken;
        return std::vector<ConnectionScript>{
            {replyOf("HTTP/1.1 302 Found", {"Location: " + location}, "")},
            {replyOf("HTTP/1.1 200 OK", {"Content-Type: application/json"}, R"({"a":2})")}};
    });
    ASSERT_EQ(FForm->lastCall()->report.requests.size(), 2u);
    openWindow();
    const QStringList lines = part<QPlainTextEdit>("Headers")->toPlainText().split(u'\n');
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[0], units(u"HTTP/1.1 302 Found"));
    // The token the server sent back is masked as the URL masks it.
    EXPECT_TRUE(lines[1].startsWith(units(u"Location: https://127.0.0.1:")));
    EXPECT_TRUE(lines[1].endsWith(units(u"/moved?token=\u2026")));
    const qsizetype second = lines.indexOf(units(u"HTTP/1.1 200 OK"));
    ASSERT_GT(second, 2);
    EXPECT_TRUE(lines[second - 1].isEmpty());
    EXPECT_FALSE(lines.join(u'\n').contains(QLatin1String(kToken)));
    // Both requests as sent, masked.
    const QString request = part<QPlainTextEdit>("Request")->toPlainText();
    EXPECT_TRUE(request.startsWith(units(u"GET /api?token=\u2026 HTTP/1.1")));
    EXPECT_TRUE(request.contains(units(u"\n\nGET /moved?token=\u2026 HTTP/1.1")));
}

TEST_F(CallDetailsTest, NetworkTextIsPlainWithItsControlsMarked) {
    // A reason phrase and header values that would be markup, a link and reordered text.
    call(replyOf("HTTP/1.1 200 <b>OK</b>\xE2\x80\xAE"
                 "1",
                 {"X-Bold: <b>x</b>", "X-Link: <a href=\"http://e/\">l</a>",
                  "X-Bidi: abc\xE2\x80\xAE"
                  "def\xE2\x81\xA6!",
                  "Content-Type: text/<i>x</i>"},
                 R"({"a":1})"));
    openWindow();
    auto* status = part<QLabel>("StatusLine");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    const QString expectedStatus = units(u"HTTP/1.1 200 <b>OK</b>\u27E8RLO\u27E91");
    EXPECT_EQ(expectedStatus.size(), 28);
    EXPECT_EQ(status->text(), expectedStatus);
    EXPECT_EQ(value("ContentType"), units(u"text/<i>x</i>"));
    for (QLabel* label : FForm->callDetailsWindow()->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        // A field's caption is the program's own text, with its mnemonic.
        if (label->buddy() == nullptr) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        EXPECT_FALSE(label->openExternalLinks());
        EXPECT_FALSE(label->text().contains(u'\u202E'));
    }
    const QStringList lines = part<QPlainTextEdit>("Headers")->toPlainText().split(u'\n');
    EXPECT_TRUE(lines.contains(units(u"X-Bold: <b>x</b>")));
    EXPECT_TRUE(lines.contains(units(u"X-Link: <a href=\"http://e/\">l</a>")));
    const QString bidi = units(u"X-Bidi: abc\u27E8RLO\u27E9def\u27E8LRI\u27E9!");
    EXPECT_EQ(bidi.size(), 25);
    EXPECT_TRUE(lines.contains(bidi));
    EXPECT_FALSE(lines.join(u'\n').contains(u'\u202E'));
}

TEST_F(CallDetailsTest, TokenIsMaskedUntilShowTokenIsChecked) {
    call(replyOf("HTTP/1.1 200 OK", {"Content-Type: application/json"}, R"({"a":1})"));
    openWindow();
    auto* request = part<QPlainTextEdit>("Request");
    auto* show = part<QCheckBox>("ShowToken");
    ASSERT_TRUE(request && show);
    EXPECT_FALSE(show->isChecked());
    const auto allText = [this] {
        QString all;
        for (QLabel* label : FForm->callDetailsWindow()->findChildren<QLabel*>())
            all += label->text() + label->accessibleName();
        for (QPlainTextEdit* box : FForm->callDetailsWindow()->findChildren<QPlainTextEdit*>())
            all += box->toPlainText();
        return all + FForm->callDetailsWindow()->windowTitle();
    };
    EXPECT_FALSE(allText().contains(QLatin1String(kToken)));
    EXPECT_TRUE(request->toPlainText().startsWith(units(u"GET /api?token=\u2026 HTTP/1.1\n")));

    QTest::mouseClick(show, Qt::LeftButton);
    ASSERT_TRUE(show->isChecked());
    EXPECT_TRUE(request->toPlainText().startsWith(units(u"GET /api?token=SeCrEt-42 HTTP/1.1\n")));
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_FALSE(allText().contains(QLatin1String(kToken)));

    // The copies hold the token: the user asked to take the call away.
    struct Copy {
        const char* button;
        std::string command;
    };
    const std::string& sent = FForm->lastCall()->report.requests.front().requestBytes;
    const Copy copies[] = {{"CopyAsCurl", net::curlCommand(sent, true)},
                           {"CopyAsPowerShell", net::powerShellCommand(sent, true)}};
    for (const Copy& copy : copies) {
        SCOPED_TRACE(copy.button);
        QGuiApplication::clipboard()->setText(units(u"untouched"));
        QTest::mouseClick(part<QPushButton>(copy.button), Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  copy.command.empty() ? units(u"untouched") : text::qStringFromUtf8(copy.command));
    }
}

TEST_F(CallDetailsTest, KeysOpenAndCloseItAndItFollowsEachCall) {
    call(replyOf("HTTP/1.1 200 OK", {"Content-Type: application/json"}, R"({"a":1})"));
    FForm->Edt_Token->setFocus();
    QTest::keyClick(FForm->Edt_Token, Qt::Key_I, Qt::ControlModifier);
    TCallDetailsWindow* window = FForm->callDetailsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(value("StatusLine"), units(u"HTTP/1.1 200 OK"));

    // Opened as the user asks, it has the keyboard on its summary's first line.
    FForm->openCallDetails();
    EXPECT_EQ(window->sections()->currentIndex(), 0);
    EXPECT_EQ(window->focusWidget(), part<QLabel>("Outcome"));

    // A new call is followed while the window is open.
    callAgain(replyOf("HTTP/1.1 404 Not Found", {}, "no such API"));
    EXPECT_EQ(FForm->callDetailsWindow(), window);
    EXPECT_EQ(value("StatusLine"), units(u"HTTP/1.1 404 Not Found"));
    EXPECT_EQ(*window->call()->body, "no such API");

    QTest::keyClick(part<QLabel>("Outcome"), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    // The main window is left as it was.
    EXPECT_TRUE(FForm->isVisible());
}

TEST_F(CallDetailsTest, CallStoppedByEscapeIsKept) {
    // Escape while the server holds back the rest of its head.
    QTimer::singleShot(300, qApp, [this] {
        if (FForm)
            FForm->cancelCall();
    });
    call([](std::uint16_t) {
        return std::vector<ConnectionScript>{{"HTTP/1.1 200 OK\r\n", ConnectionScript::End::Stall}};
    });
    const std::shared_ptr<const TCallRecord> record = FForm->lastCall();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->stopped);
    const QString cancelled = units(u"The call was cancelled.");
    EXPECT_EQ(cancelled.size(), 23);
    EXPECT_EQ(record->designText, cancelled);
    openWindow();
    EXPECT_EQ(value("ErrorText"), cancelled);
    EXPECT_EQ(value("Outcome"),
              text::withVisibleControls(text::qStringFromUtf8(diagnose(outcomeOf(*record)))));
}

TEST_F(CallDetailsTest, EveryPartIsReachedByKeyboardAndNamed) {
    call(replyOf("HTTP/1.1 200 OK", {"Content-Type: application/json"}, R"({"a":1})"));
    TCallDetailsWindow* window = openWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTabWidget* sections = window->sections();
    ASSERT_EQ(sections->count(), 9);
    // From the tab of each section, Tab goes into that section.
    const char* const firstParts[] = {"Outcome",   "Quota",      "Headers",
                                      nullptr,     "Request",    "TimelinePicture",
                                      "ShownCall", "ChartRates", "WatchInterval"};
    for (int i = 0; i < sections->count(); ++i) {
        SCOPED_TRACE(i);
        sections->setCurrentIndex(i);
        sections->tabBar()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sections->tabBar(), Qt::Key_Tab);
        // The window's own focus: the offscreen platform may hand activation back to the main
        // window meanwhile.
        QWidget* const focus = window->focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(sections->widget(i)->isAncestorOf(focus))
            << focus->metaObject()->className() << " " << focus->objectName().toStdString();
        if (firstParts[i]) {
            EXPECT_EQ(focus->objectName(), QLatin1String(firstParts[i]));
        }
    }
    // Ctrl+F is checked under a real X server (tests/e2e): offscreen, shortcuts follow the
    // main window, which takes the activation back.

    // Whatever takes the keyboard here says what it is (the reply view names its own parts).
    auto* reply = window->findChild<widgets::TReplyView*>();
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->focusPolicy() == Qt::NoFocus || widget->isHidden() ||
            reply->isAncestorOf(widget) || qobject_cast<QTabBar*>(widget))
            continue;
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_FALSE(widget->accessibleName().isEmpty() && !(button && !button->text().isEmpty()));
    }
}

TEST_F(CallDetailsTest, MenusAndTheStatusLineOpenIt) {
    call(replyOf("HTTP/1.1 200 OK", {"Content-Type: application/json"}, R"({"a":1})"));
    const QString item = units(u"Call details...");
    EXPECT_EQ(item.size(), 15);
    const auto lastItem = [](QMenu* menu) {
        return menu && !menu->actions().isEmpty() ? menu->actions().last() : nullptr;
    };
    QAction* fromTree = lastItem(FForm->JSONTreeView1->contextMenu());
    QAction* fromGrid = lastItem(FForm->Grd_Results->contextMenu());
    ASSERT_TRUE(fromTree && fromGrid);
    EXPECT_EQ(fromTree->text(), item);
    EXPECT_EQ(fromGrid->text(), item);
    fromTree->trigger();
    ASSERT_NE(FForm->callDetailsWindow(), nullptr);
    EXPECT_TRUE(FForm->callDetailsWindow()->isVisible());
    FForm->callDetailsWindow()->close();

    for (QLabel* label : {FForm->Lbl_HttpStatus, FForm->Lbl_HttpStatusCaption}) {
        SCOPED_TRACE(label->objectName().toStdString());
        // The design's tab order stays: the status line takes no focus.
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
        QTest::mouseDClick(label, Qt::LeftButton);
        EXPECT_TRUE(FForm->callDetailsWindow()->isVisible());
        FForm->callDetailsWindow()->close();
    }

    // The memo's menu, opened by the keyboard as a user would when the memo is in sight.
    callAgain(replyOf("HTTP/1.1 404 Not Found", {}, ""));
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    FForm->Mem_Result->setFocus();
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(4, 4),
                              FForm->Mem_Result->viewport()->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(FForm->Mem_Result->viewport(), &menuKey);
    QMenu* memoMenu = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
            memoMenu = menu;
    ASSERT_NE(memoMenu, nullptr);
    EXPECT_EQ(lastItem(memoMenu)->text(), item);
    lastItem(memoMenu)->trigger();
    memoMenu->close();
    EXPECT_TRUE(FForm->callDetailsWindow()->isVisible());
    FForm->callDetailsWindow()->close();
}

// Failures the client's facts explain: the summary's outcome says what happened, with the
// facts (where parsing stopped, which limit ran out, who issued the refused certificate).
TEST_F(CallDetailsTest, FailuresAreExplainedByTheirFacts) {
    const testkit::CertFiles untrusted =
        pki->issue("details-untrusted", {.issuer = testkit::CertIssuer::UntrustedCa});
    struct Case {
        const char* name;
        std::string reply;
        ConnectionScript::End end;
        const testkit::CertFiles* identity;
        std::vector<const char*> says;
    };
    const std::vector<Case> cases = {
        {"not JSON",
         replyOf("HTTP/1.1 200 OK", {"Content-Type: application/json"}, "{\"a\":1,}"),
         ConnectionScript::End::Close,
         cert,
         {"The service answered 200 OK, but the reply is not JSON: reading stopped after 7 bytes "
          "(expected a member name and ':'). Check the API chosen and the URL."}},
        {"head time-out",
         "",
         ConnectionScript::End::Stall,
         cert,
         {"The service did not begin its reply within 400 ms, so the call stopped."}},
        {"unknown issuer",
         replyOf("HTTP/1.1 200 OK", {}, "{}"),
         ConnectionScript::End::Close,
         &untrusted,
         {"The certificate of 127.0.0.1 was issued by ", "which this computer does not trust"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FServer = std::make_unique<testkit::ScriptedServer>(
            [&c](std::uint16_t) {
                return std::vector<ConnectionScript>{{c.reply, c.end}};
            },
            testkit::ServerOptions(
                testkit::TlsIdentity{c.identity->certFile, c.identity->keyFile}));
        net::CallOptions options = trustingOptions();
        options.headTimeout = std::chrono::milliseconds(400);
        FForm = std::make_unique<TForm1>(
            nullptr, QString::fromStdString(FServer->url("127.0.0.1", "/api?token=")), options);
        FForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
        FForm->Edt_Token->setText(QLatin1String(kToken));
        QTest::mouseClick(FForm->Btn_CallApi, Qt::LeftButton);
        ASSERT_NE(FForm->lastCall(), nullptr);
        openWindow();
        const QString outcome = value("Outcome");
        for (const char* phrase : c.says)
            EXPECT_TRUE(outcome.contains(QLatin1String(phrase))) << outcome.toStdString();
        EXPECT_FALSE(outcome.contains(QLatin1String(kToken)));
    }
}

// The earlier call's body: while the next reply is parsed and shown, only the memo (which
// still shows it, drawn as earlier), the tree's comparison with it and the history (within its
// budget, call_history.h), the same bytes shared, may hold it; the record and the details'
// reply view let go as the reply arrives, or it would
// stand beside the new reply's tree at its peak once more.
std::weak_ptr<const std::string> earlierBody;
long earlierHolders = -1;

TEST_F(CallDetailsTest, AnEarlierReplyIsLetGoWhenTheNextArrives) {
    const std::string first =
        replyOf("HTTP/1.1 200 OK", {"Content-Type: application/json"}, R"({"a":"first"})");
    call(first);
    openWindow();
    earlierBody = FForm->lastCall()->body;
    ASSERT_FALSE(earlierBody.expired());
    EXPECT_GE(earlierBody.use_count(), 3); // the record, the memo, the details' reply view
    TReplyParse::setCheckHookForTesting([] { earlierHolders = earlierBody.use_count(); });
    callAgain(replyOf("HTTP/1.1 200 OK", {"Content-Type: application/json"}, R"({"a":"second"})"));
    TReplyParse::setCheckHookForTesting(nullptr);
    const TCallEntry* kept = FForm->callHistory().find(1);
    ASSERT_NE(kept, nullptr);
    ASSERT_FALSE(kept->replyDropped); // a few bytes, well within the budget
    EXPECT_EQ(kept->record->body, earlierBody.lock());
    EXPECT_EQ(earlierHolders, 3);
    EXPECT_EQ(earlierBody.use_count(), 1);
    ASSERT_NE(FForm->lastCall(), nullptr);
    ASSERT_NE(FForm->lastCall()->body, nullptr);
    EXPECT_EQ(*FForm->lastCall()->body, R"({"a":"second"})");
}

// An error reply in another charset is shown by that charset, and Save keeps its bytes.
TEST_F(CallDetailsTest, ErrorReplyIsShownByItsCharset) {
    // {"error":"<MEEM><THEH>"} in windows-1256 (E3 CB), U+0645 U+062B.
    const std::string bytes = "{\"error\":\"\xE3\xCB\"}";
    call(replyOf("HTTP/1.1 401 Unauthorized",
                 {"Content-Type: application/json; charset=windows-1256"}, bytes));
    const std::shared_ptr<const TCallRecord> record = FForm->lastCall();
    ASSERT_NE(record->body, nullptr);
    EXPECT_EQ(*record->body, "{\"error\":\"\xD9\x85\xD8\xAB\"}");
    ASSERT_NE(record->receivedBody, nullptr);
    EXPECT_EQ(*record->receivedBody, bytes);
    openWindow();
    auto* reply = FForm->callDetailsWindow()->findChild<widgets::TReplyView*>();
    ASSERT_NE(reply, nullptr);
    const QString shown = reply->textBox()->text();
    EXPECT_TRUE(shown.contains(units(u"\u0645\u062B"))) << shown.toStdString();
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("halvo-reply-1256.json"));
    QString reason;
    ASSERT_TRUE(reply->saveTo(path, &reason)) << reason.toStdString();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), bytes);
    saved.remove();
}

} // namespace
} // namespace halvo::app
