// The window while the request of Call WebAPI runs, and what the call says of itself afterwards:
// the real window, offscreen, against the local HTTPS rates service.
#include "halvo/app/main_form.h"

#include "app_dialogs.h"
#include "call_progress_strip.h"
#include "call_tooltip.h"
#include "fake_service_suite.h"
#include "halvo/widgets/adv_column_grid.h"
#include "halvo/widgets/result_memo.h"

#include "halvo/fake_service/fake_rates_service.h"
#include "halvo/jsonview/jsontreeview.h"
#include "halvo/testkit/scripted_server.h"
#include "halvo/testkit/test_pki.h"

#include "support/window_system_queue.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvo::app {
namespace {

using Queued = QWindowSystemInterface::AsynchronousDelivery;

void queueClick(QWidget* target) {
    QWindow* window = target->window()->windowHandle();
    const QPointF local = target->mapTo(target->window(), target->rect().center());
    const QPointF global = target->mapToGlobal(target->rect().center());
    QWindowSystemInterface::handleMouseEvent<Queued>(window, local, global, Qt::LeftButton,
                                                     Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<Queued>(window, local, global, Qt::NoButton,
                                                     Qt::LeftButton, QEvent::MouseButtonRelease);
}

void queueKey(QWidget* window, Qt::Key key, const QString& text = QString()) {
    QWindow* handle = window->windowHandle();
    QWindowSystemInterface::handleKeyEvent<Queued>(handle, QEvent::KeyPress, key, Qt::NoModifier,
                                                   text);
    QWindowSystemInterface::handleKeyEvent<Queued>(handle, QEvent::KeyRelease, key, Qt::NoModifier,
                                                   text);
}

// Counts the paint events of a window and of its children while `counting` says so.
class PaintCounter : public QObject {
public:
    PaintCounter(QWidget& window, std::function<bool()> counting)
        : FWindow(window), FCounting(std::move(counting)) {
        qApp->installEventFilter(this);
    }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int count() const { return FCount; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && FCounting()) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && (widget == &FWindow || FWindow.isAncestorOf(widget)))
                ++FCount;
        }
        return false;
    }

private:
    QWidget& FWindow;
    std::function<bool()> FCounting;
    int FCount = 0;
};

class AliveTest : public FakeServiceSuite {
protected:
    void SetUp() override {
        setBoxHookForTesting([](BoxKind, const QString&, const QString&) {});
        FForm = makeForm(prefix(service->port()), true);
    }
    void TearDown() override { setBoxHookForTesting({}); }

    static std::unique_ptr<TForm1> makeForm(const QString& prefix, bool trustService) {
        net::CallOptions options;
        if (trustService)
            options.caFile = pki->caFile();
        auto made = std::make_unique<TForm1>(nullptr, prefix, options);
        made->show();
        made->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(made.get()));
        return made;
    }

    static QString prefix(std::uint16_t port) {
        return QStringLiteral("https://127.0.0.1:%1/apijsonv2.php?token=").arg(port);
    }

    static void press(TForm1& window, const QString& token) {
        window.Edt_Token->setText(token);
        QTest::mouseClick(window.Btn_CallApi, Qt::LeftButton);
    }

    std::unique_ptr<TForm1> FForm;
};

TEST_F(AliveTest, RepaintsAndShowsTheBusyCursorWhileTheServiceIsSlow) {
    bool poked = false;
    std::optional<Qt::CursorShape> cursorDuringWait;
    // Only the end of CallWebApi sets the tooltip: until then the request is running.
    const auto waiting = [&] { return poked && FForm->Lbl_HttpStatusCaption->toolTip().isEmpty(); };
    const PaintCounter paints(*FForm, waiting);
    QTimer::singleShot(600, FForm.get(), [&] {
        poked = true;
        if (const QCursor* cursor = QGuiApplication::overrideCursor())
            cursorDuringWait = cursor->shape();
        // The tree is hidden by now, so the memo is what the window shows.
        FForm->Mem_Result->update();
        FForm->update();
    });
    const std::size_t before = service->requestsServed();
    press(*FForm, QStringLiteral("slow-2000"));

    EXPECT_TRUE(poked);
    EXPECT_GT(paints.count(), 0);
    EXPECT_EQ(cursorDuringWait, Qt::BusyCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(service->requestsServed(), before + 1);
    EXPECT_EQ(FForm->Lbl_HttpStatus->text(), QStringLiteral("HTTP/1.1 200 OK"));
}

TEST_F(AliveTest, InputMadeDuringTheRequestTakesEffectAfterItInOrder) {
    std::optional<QString> tokenLater;
    std::size_t servedLater = 0;
    QTimer::singleShot(500, FForm.get(), [&] {
        // A click into the token field (the press of the command left the focus on the
        // button), "slow-1500" becomes "slow-10", then the button is pressed: a second command.
        queueClick(FForm->Edt_Token);
        queueKey(FForm.get(), Qt::Key_End);
        for (int i = 0; i < 4; ++i)
            queueKey(FForm.get(), Qt::Key_Backspace);
        queueKey(FForm.get(), Qt::Key_1, QStringLiteral("1"));
        queueKey(FForm.get(), Qt::Key_0, QStringLiteral("0"));
        queueClick(FForm->Btn_CallApi);
    });
    QTimer::singleShot(1000, FForm.get(), [&] {
        tokenLater = FForm->Edt_Token->text();
        servedLater = service->requestsServed();
    });
    const std::size_t before = service->requestsServed();
    press(*FForm, QStringLiteral("slow-1500"));

    // Nothing of it was handled during the command.
    EXPECT_EQ(tokenLater, QStringLiteral("slow-1500"));
    EXPECT_EQ(servedLater, before);
    EXPECT_EQ(FForm->Edt_Token->text(), QStringLiteral("slow-1500"));
    EXPECT_EQ(service->requestsServed(), before + 1);

    // Afterwards: the keys first, then the press with what they typed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return service->requestsServed() == before + 2; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !FForm->commandRunning(); }, 10000));
    EXPECT_EQ(FForm->Edt_Token->text(), QStringLiteral("slow-10"));
    EXPECT_EQ(service->lastTarget(), "/apijsonv2.php?token=slow-10");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// What a call leaves on the window; a cancelled call must leave all of it as it was.
struct Shown {
    QStringList memo;
    QString status;
    bool statusVisible;
    QString version;
    bool versionVisible;
    QString toolTip;
    int gridRows;
    QString totalRows;
    bool operator==(const Shown&) const = default;
};

Shown shownBy(const TForm1& window) {
    return {window.Mem_Result->lines(),          window.Lbl_HttpStatus->text(),
            window.Lbl_HttpStatus->isVisible(),  window.Lbl_IndyVersion->text(),
            window.Lbl_IndyVersion->isVisible(), window.Lbl_HttpStatusCaption->toolTip(),
            window.Grd_Results->RowCount(),      window.Lbl_TotalRows->text()};
}

// Closing the window during the request cancels it: the command returns at once, without
// showing anything of the request, and the window closes. Waiting for the request instead held
// the window on screen for as long as the server took: to the end of a slow reply, or to the
// head limit (30 s) of a server that never answers.
TEST_F(AliveTest, CloseDuringTheRequestCancelsItAndClosesTheWindow) {
    const testkit::CertFiles cert = pki->issue("silent");
    testkit::ScriptedServer silent(
        {{"", testkit::ConnectionScript::End::Stall}},
        testkit::ServerOptions{testkit::TlsIdentity{cert.certFile, cert.keyFile}});
    struct Case {
        const char* name;
        std::uint16_t port;
        const char* token;
        std::function<bool()> requestArrived;
    };
    const Case cases[] = {
        {"a reply that takes 5 s", service->port(), "slow-5000",
         [] { return service->lastTarget() == "/apijsonv2.php?token=slow-5000"; }},
        {"a server that never answers", silent.port(), "demo",
         [&silent] { return !silent.requests().empty(); }},
    };
    using Clock = std::chrono::steady_clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = makeForm(prefix(c.port), true);
        window->Mem_Result->add(QStringLiteral("earlier"));
        const Shown before = shownBy(*window);
        std::optional<Clock::time_point> closedAt;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, window.get(), [&] {
            // Closed only once the request is with the server, so that it is the request,
            // not the pause before it, that the close meets.
            if (!closedAt && c.requestArrived()) {
                closedAt = Clock::now();
                window->close();
            }
        });
        poll.start(20);
        press(*window, QString::fromLatin1(c.token));
        const Clock::time_point returnedAt = Clock::now();
        poll.stop();

        ASSERT_TRUE(closedAt.has_value());
        EXPECT_LT(returnedAt - *closedAt, std::chrono::seconds(2));
        EXPECT_FALSE(window->commandRunning());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 2000));
        EXPECT_TRUE(shownBy(*window) == before);
        EXPECT_EQ(window->Mem_Result->lines(), QStringList{QStringLiteral("earlier")});
        EXPECT_TRUE(window->Lbl_HttpStatusCaption->toolTip().isEmpty());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(silent.requests().size(), 1u);
}

// The tooltip as a user reads it: rich text turned into what is shown, one line per request.
QStringList shownLines(const QString& toolTip) {
    const QString shown = QTextDocumentFragment::fromHtml(toolTip).toPlainText();
    return shown.split(QRegularExpression(QStringLiteral("[\\n\\x{2028}\\x{2029}]")),
                       Qt::SkipEmptyParts);
}

// Every figure is >= 0 and the steps add up to no more than the total (each shown rounded to a
// tenth of a millisecond).
void expectPlausibleFigures(const QString& line) {
    static const QRegularExpression kFigure(QStringLiteral("([a-zA-Z ]+) (\\d+\\.\\d) ms"));
    double steps = 0;
    int stepCount = 0;
    std::optional<double> total;
    for (auto match = kFigure.globalMatch(line); match.hasNext();) {
        const auto m = match.next();
        const double value = m.captured(2).toDouble();
        EXPECT_GE(value, 0.0);
        if (m.captured(1).trimmed() == QStringLiteral("total")) {
            total = value;
        } else {
            steps += value;
            ++stepCount;
        }
    }
    ASSERT_TRUE(total.has_value()) << line.toStdString();
    EXPECT_LE(steps, *total + 0.05 * (stepCount + 1)) << line.toStdString();
}

TEST_F(AliveTest, TheStatusToolTipExplainsEveryOutcome) {
    std::uint16_t closedPort = 0;
    {
        const testkit::CertFiles cert = pki->issue("gone");
        fake::FakeRatesService gone(
            {testkit::readTextFile(cert.certFile), testkit::readTextFile(cert.keyFile)});
        closedPort = gone.port();
    }
    const QString number = QStringLiteral("\\d+\\.\\d ms");
    const QString handshake =
        QStringLiteral(
            "resolve %1, connect %1, TLS %1, first byte %1, rest %1, total %1; [\\d,]+ \\+ [\\d,]+ "
            "bytes; TLSv1\\.[23] \\S+; certificate CN=localhost, issued by CN=Halvo Test Root CA, "
            "names DNS:localhost, IP:127\\.0\\.0\\.1, valid until \\d{4}-\\d\\d-\\d\\d "
            "\\d\\d:\\d\\d:\\d\\d UTC; SNI not sent; ")
            .arg(number);
    struct Case {
        const char* name;
        const char* token;
        std::uint16_t port;
        bool trusted;
        QStringList lines; // patterns after "<n>. GET <masked URL> : "
    };
    const Case cases[] = {
        {"success", "demo", service->port(), true, {handshake + QStringLiteral("status 200")}},
        {"redirect",
         "redirect-2",
         service->port(),
         true,
         {handshake + QStringLiteral("status 302"), handshake + QStringLiteral("status 302"),
          handshake + QStringLiteral("status 200")}},
        {"404", "status-404", service->port(), true, {handshake + QStringLiteral("status 404")}},
        {"refused port",
         "demo",
         closedPort,
         true,
         {QStringLiteral("resolve %1, connect %1, total %1; failed at connect").arg(number)}},
        {"untrusted certificate",
         "demo",
         service->port(),
         false,
         {QStringLiteral("resolve %1, connect %1, TLS %1, total %1; TLSv1\\.[23] \\S+; "
                         "certificate CN=localhost, issued by CN=Halvo Test Root CA, names "
                         "DNS:localhost, IP:127\\.0\\.0\\.1, valid until \\d{4}-\\d\\d-\\d\\d "
                         "\\d\\d:\\d\\d:\\d\\d UTC; SNI not sent; failed at TLS")
              .arg(number)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = makeForm(prefix(c.port), c.trusted);
        const QRect captionPlace = window->Lbl_HttpStatusCaption->geometry();
        EXPECT_TRUE(window->Lbl_HttpStatusCaption->toolTip().isEmpty());
        press(*window, QString::fromLatin1(c.token));

        const QString toolTip = window->Lbl_HttpStatusCaption->toolTip();
        EXPECT_EQ(window->Lbl_HttpStatus->toolTip(), toolTip);
        EXPECT_TRUE(window->Lbl_HttpStatus->isVisible());
        EXPECT_EQ(window->Lbl_HttpStatusCaption->text(), QStringLiteral("HTTP Status:"));
        EXPECT_EQ(window->Lbl_HttpStatusCaption->geometry(), captionPlace);
        EXPECT_FALSE(toolTip.contains(QLatin1String(c.token)));

        const QStringList lines = shownLines(toolTip);
        ASSERT_EQ(lines.size(), c.lines.size()) << toolTip.toStdString();
        // Screen readers get the same lines as plain text, not the tooltip's markup.
        for (QLabel* label : {window->Lbl_HttpStatusCaption, window->Lbl_HttpStatus})
            EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Description),
                      lines.join(u'\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i].toStdString());
            const QString head =
                QStringLiteral("%1. GET https://127.0.0.1:%2/apijsonv2.php?token=\u2026 : ")
                    .arg(i + 1)
                    .arg(c.port);
            const QRegularExpression pattern(
                QRegularExpression::anchoredPattern(QRegularExpression::escape(head) + c.lines[i]));
            EXPECT_TRUE(pattern.match(lines[i]).hasMatch());
            EXPECT_FALSE(lines[i].contains(QLatin1String(c.token)));
            expectPlausibleFigures(lines[i]);
        }
    }
}

TEST(CallReportToolTip, ShowsServerTextAsTextNotMarkup) {
    net::RequestReport request;
    request.url = "https://127.0.0.1:1/x?token=\u2026";
    request.tls = net::TlsSession{
        "TLSv1.3", "TLS_AES_128_GCM_SHA256", false,
        net::PeerCertificate{
            "CN=<b>bold</b> & <i>x", "CN=<img src=x>", {}, "2030-01-01 00:00:00 UTC"}};
    request.failedStep = "TLS";
    QLabel label;
    label.setToolTip(callReportToolTip(net::CallReport{{request}, {}}));
    const QStringList lines = shownLines(label.toolTip());
    ASSERT_EQ(lines.size(), 1);
    const QString plain = callReportPlainText(net::CallReport{{request}, {}});
    EXPECT_EQ(plain, lines[0]);
    EXPECT_FALSE(plain.contains(u'\n'));
    EXPECT_TRUE(lines[0].contains(
        QStringLiteral("certificate CN=<b>bold</b> & <i>x, issued by CN=<img src=x>, valid until")))
        << lines[0].toStdString();
}

// The explanation's lines hold what the user typed and the server named: a control among them is
// shown as its mark, and a leading byte-order mark stays a character, in the tooltip and to
// assistive technology alike.
TEST(CallReportToolTip, ShowsControlsAsMarks) {
    net::RequestReport request;
    request.url = "\xEF\xBB\xBFhttps://a\xE2\x80\xAE.example/x?token=\xE2\x80\xA6";
    request.tls =
        net::TlsSession{"TLSv1.3", "TLS_AES_128_GCM_SHA256", false,
                        net::PeerCertificate{
                            "CN=evil\tname\xE2\x80\x8F", "CN=Root", {}, "2030-01-01 00:00:00 UTC"}};
    request.failedStep = "TLS";
    const net::CallReport report{{request}, {}};
    const QStringList lines = shownLines(callReportToolTip(report));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(callReportPlainText(report), lines[0]);
    const std::u16string shown = lines[0].toStdU16String();
    EXPECT_EQ(shown.rfind(u"1. GET \uFEFFhttps://a\u27E8RLO\u27E9.example/x?token=\u2026 : ", 0),
              0u)
        << lines[0].toStdString();
    EXPECT_NE(shown.find(u"certificate CN=evil\u27E8HT\u27E9name\u27E8RLM\u27E9, issued by"),
              std::u16string::npos)
        << lines[0].toStdString();
    for (const char16_t control : {u'\u202E', u'\u200F', u'\t'})
        EXPECT_EQ(shown.find(control), std::u16string::npos);
}

// The status line is the server's: shown as plain text, byte for byte, its controls as marks.
TEST_F(AliveTest, StatusLineIsPlainTextWithControlsAsMarks) {
    const testkit::CertFiles cert = pki->issue("status");
    testkit::ScriptedServer server(
        {{"HTTP/1.1 200 <b>OK</b>\tnow\x85\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}"}},
        testkit::ServerOptions{testkit::TlsIdentity{cert.certFile, cert.keyFile}});
    const auto window = makeForm(prefix(server.port()), true);
    press(*window, QStringLiteral("demo"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(window->Lbl_HttpStatus->textFormat(), Qt::PlainText);
    EXPECT_EQ(window->Lbl_HttpStatus->text().toStdU16String(),
              std::u16string(u"HTTP/1.1 200 <b>OK</b>\u27E8HT\u27E9now\u27E8NEL\u27E9"));
}

std::u16string unitsOf(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// Escape while a call runs cancels it, pressed as a user presses it (through the window
// system's queue, which holds every other key until the call is done) or on the focused
// control, during the request or the pause before it: the command ends at once, the memo says
// the call was cancelled, and the window is idle again, as after a failure.
TEST_F(AliveTest, EscapeCancelsTheCallAndTheMemoSaysSo) {
    const testkit::CertFiles cert = pki->issue("stalled");
    struct Case {
        const char* name;
        bool queued;        // through the window system, or QTest straight to the focused control
        bool duringRequest; // or during the pause before it
    };
    const Case cases[] = {
        {"queuedDuringTheRequest", true, true},
        {"onTheFocusedControlDuringTheRequest", false, true},
        {"onTheFocusedControlDuringThePause", false, false},
    };
    using Clock = std::chrono::steady_clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = fake::answerFor("/apijsonv2.php?token=demo").body;
        testkit::ScriptedServer stalled(
            {{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nConnection: close\r\n\r\n" + body},
             {"", testkit::ConnectionScript::End::Stall}},
            testkit::ServerOptions{testkit::TlsIdentity{cert.certFile, cert.keyFile}});
        const auto window = makeForm(prefix(stalled.port()), true);
        press(*window, QStringLiteral("demo"));
        ASSERT_TRUE(window->JSONTreeView1->isVisible());
        const int rows = window->Grd_Results->RowCount();

        std::optional<Clock::time_point> pressedAt;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, window.get(), [&] {
            if (pressedAt || (c.duringRequest && stalled.requests().size() < 2))
                return;
            pressedAt = Clock::now();
            if (c.queued)
                queueKey(window.get(), Qt::Key_Escape);
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        poll.start(c.duringRequest ? 20 : 0);
        press(*window, QStringLiteral("demo"));
        const Clock::time_point returnedAt = Clock::now();
        poll.stop();

        ASSERT_TRUE(pressedAt.has_value());
        EXPECT_LT(returnedAt - *pressedAt, std::chrono::seconds(2));
        EXPECT_EQ(stalled.requests().size(), c.duringRequest ? 2u : 1u);
        EXPECT_FALSE(window->commandRunning());
        const QStringList memo = window->Mem_Result->lines();
        ASSERT_EQ(memo.size(), 1);
        EXPECT_EQ(unitsOf(memo[0]), u"The call was cancelled.");
        EXPECT_EQ(memo[0].size(), 23);
        EXPECT_FALSE(window->Mem_Result->isEarlier());
        EXPECT_TRUE(window->Lbl_HttpStatus->isVisible());
        EXPECT_TRUE(window->Lbl_HttpStatus->text().isEmpty());
        EXPECT_FALSE(window->JSONTreeView1->isVisible());
        EXPECT_FALSE(window->Lbl_TotalRows->isVisible());
        EXPECT_EQ(window->Grd_Results->RowCount(), rows);
        EXPECT_TRUE(window->Grd_Results->outdated());
        EXPECT_TRUE(window->callProgressStrip()->isHidden());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

        // Idle again, Escape does nothing, and the next call is made as usual.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(window->Mem_Result->lines(), memo);
        EXPECT_TRUE(window->isVisible());
    }
}

// During a slow call the strip lies over the memo's bottom edge, inside its rectangle, painted,
// takes no focus and says what the call does; afterwards it is gone.
TEST_F(AliveTest, StripSaysWhatTheCallDoesOverTheMemosEdge) {
    TCallProgressStrip* strip = FForm->callProgressStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isHidden());
    const QRect memo = FForm->Mem_Result->geometry();
    EXPECT_EQ(memo, QRect(11, 168, 481, 313));
    std::optional<QString> during;
    bool inside = false;
    int stripPixels = 0;
    QTimer::singleShot(700, FForm.get(), [&] {
        during = strip->text();
        const QRect place = strip->geometry();
        inside = strip->isVisible() && memo.contains(place) &&
                 place.bottom() >= memo.bottom() - 3 && place.height() <= 24 &&
                 place.width() >= memo.width() - 6;
        const QImage image = FForm->grab().toImage();
        const QColor fill = strip->palette().color(QPalette::Window);
        for (int x = place.left(); x <= place.right(); ++x)
            stripPixels += image.pixelColor(x, place.center().y()) == fill;
        QTest::keyClick(FForm->windowHandle(), Qt::Key_Tab);
    });
    press(*FForm, QStringLiteral("slow-1500"));
    ASSERT_TRUE(during.has_value());
    // The slow reply's head comes after 1.5 s: the request is sent and waits, unless the client
    // has not told of its steps (then the strip says where the call began).
    const std::u16string said = unitsOf(*during);
    EXPECT_TRUE(said == u"Waiting for the reply... Escape cancels." ||
                said == u"Connecting to 127.0.0.1... Escape cancels.")
        << during->toStdString();
    EXPECT_TRUE(inside) << strip->geometry().x() << "," << strip->geometry().y();
    EXPECT_GT(stripPixels, memo.width() / 2);
    EXPECT_TRUE(strip->isHidden());
    EXPECT_NE(QApplication::focusWidget(), strip);
    EXPECT_EQ(strip->focusPolicy(), Qt::NoFocus);
}

// Threads of this process but Qt's pooled ones, which Qt starts for work of its own at any time
// and keeps for half a minute after.
std::size_t threadCount() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "Thread (pooled)")
            ++count;
    }
    return count;
}

// Closing the window during a call to a server that never answers: the command's threads are
// joined and the window is gone (destroyed, as main's end destroys it) soon after the close.
TEST_F(AliveTest, CloseDuringACallLeavesNoThreadOfTheCall) {
    const testkit::CertFiles cert = pki->issue("silent");
    testkit::ScriptedServer silent(
        {{"", testkit::ConnectionScript::End::Stall}},
        testkit::ServerOptions{testkit::TlsIdentity{cert.certFile, cert.keyFile}});
    auto window = makeForm(prefix(silent.port()), true);
    const std::size_t threadsBefore = threadCount();
    std::optional<std::size_t> threadsDuring;
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> closedAt;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, window.get(), [&] {
        if (!closedAt && !silent.requests().empty()) {
            threadsDuring = threadCount();
            closedAt = Clock::now();
            window->close();
        }
    });
    poll.start(20);
    press(*window, QStringLiteral("demo"));
    poll.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 2000));
    window.reset();
    const Clock::time_point goneAt = Clock::now();
    ASSERT_TRUE(closedAt.has_value());
    EXPECT_LT(goneAt - *closedAt, std::chrono::seconds(2));
    ASSERT_TRUE(threadsDuring.has_value());
    EXPECT_GT(*threadsDuring, threadsBefore);
    // The server's connection thread ends on its own once it sees the client go, a moment
    // after the close; a thread of the call would never end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return threadCount() <= threadsBefore; }, 2000))
        << threadCount() << " threads, " << threadsBefore << " before the call";
}

} // namespace
} // namespace halvo::app
