// The watch through the real windows, offscreen, against scripted HTTPS servers: started from
// the call details window by keys, its calls timed by the server's log of requests (kept by a
// thread of its own) against the ends of the calls the main window kept.
#include "call_details_watch.h"

#include "announcer.h"
#include "call_details_window.h"
#include "call_record.h"
#include "call_watch.h"
#include "halvo/app/main_form.h"

#include "halvo/fake_service/fake_rates_service.h"
#include "halvo/testkit/scripted_server.h"
#include "halvo/testkit/test_pki.h"

#include "support/window_system_queue.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvo::app {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// When each request head reached the server, on the steady clock and on the wall clock, read by
// a thread that looks at the server every millisecond.
class RequestLog {
public:
    explicit RequestLog(const testkit::ScriptedServer& server)
        : FServer(server), FThread([this] { run(); }) {}
    ~RequestLog() {
        FStop = true;
        FThread.join();
    }
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    std::size_t size() const {
        const std::lock_guard lock(FMutex);
        return FTimes.size();
    }
    Clock::time_point at(std::size_t i) const {
        const std::lock_guard lock(FMutex);
        return FTimes.at(i);
    }
    std::chrono::system_clock::time_point wallAt(std::size_t i) const {
        const std::lock_guard lock(FMutex);
        return FWallTimes.at(i);
    }

private:
    void run() {
        while (!FStop) {
            const std::size_t seen = FServer.requests().size();
            {
                const std::lock_guard lock(FMutex);
                while (FTimes.size() < seen) {
                    FTimes.push_back(Clock::now());
                    FWallTimes.push_back(std::chrono::system_clock::now());
                }
            }
            std::this_thread::sleep_for(milliseconds(1));
        }
    }

    const testkit::ScriptedServer& FServer;
    mutable std::mutex FMutex;
    std::vector<Clock::time_point> FTimes;
    std::vector<std::chrono::system_clock::time_point> FWallTimes;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

std::string replyOf(const std::string& statusLine, const std::string& fields,
                    const std::string& body) {
    return "HTTP/1.1 " + statusLine +
           "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n" + fields + "\r\n" + body;
}

std::string rates() {
    return fake::answerFor("/apijsonv2.php?token=demo").body;
}

std::string ok(const std::string& fields = std::string()) {
    return replyOf("200 OK", fields, rates());
}

// IMF-fixdate, with no locale.
std::string httpDateOf(std::chrono::system_clock::time_point at) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday],
                  tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return text;
}

std::u16string unitsOf(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

class WatchWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        pki = new testkit::TestPki();
        cert = new testkit::CertFiles(pki->issue("watch"));
    }
    static void TearDownTestSuite() {
        delete cert;
        delete pki;
        cert = nullptr;
        pki = nullptr;
    }

    static testkit::ServerOptions tls() {
        return testkit::ServerOptions{testkit::TlsIdentity{cert->certFile, cert->keyFile}, true};
    }

    // The main window pointed at server, with a token, its watch allowed `interval`, and the
    // call details window open on its Watch section, the keyboard on its first part. (Alt+W and
    // the other mnemonics are for a real X server: offscreen, shortcuts follow the main window,
    // which takes the activation back.)
    void open(const testkit::ScriptedServer& server, milliseconds interval) {
        net::CallOptions options;
        options.caFile = pki->caFile();
        FForm = std::make_unique<TForm1>(
            nullptr, QStringLiteral("https://127.0.0.1:%1/apijsonv2.php?token=").arg(server.port()),
            options);
        FForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
        FForm->Edt_Token->setText(QStringLiteral("demo"));
        FForm->callWatch().setShortestInterval(interval);
        FForm->callWatch().setInterval(interval);
        FForm->onCallKept([this](const TCallRecord&) { FEnds.push_back(Clock::now()); });
        TCallWatch& watch = FForm->callWatch();
        watch.onChange([this, &watch] {
            if (watch.state() == TCallWatch::State::Calling && watch.callsMade() > FStarts.size())
                FStarts.push_back(Clock::now());
        });
        FForm->openCallDetails();
        FDetails = FForm->callDetailsWindow();
        ASSERT_NE(FDetails, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(FDetails));
        FPanel = FDetails->watchPanel();
        ASSERT_NE(FPanel, nullptr);
        FDetails->sections()->setCurrentWidget(FPanel);
        FDetails->sections()->tabBar()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(FDetails->sections()->tabBar(), Qt::Key_Tab);
        ASSERT_EQ(FDetails->focusWidget(), FPanel->intervalBox());
    }

    // Start, pressed from the keyboard.
    void start() {
        QTest::keyClick(FPanel->intervalBox(), Qt::Key_Tab);
        ASSERT_EQ(FDetails->focusWidget(), FPanel->startStopButton());
        QTest::keyClick(FPanel->startStopButton(), Qt::Key_Space);
        ASSERT_TRUE(FForm->callWatch().running());
    }

    bool waitForRequests(const RequestLog& log, std::size_t n, int timeoutMs = 10000) {
        return QTest::qWaitFor([&] { return log.size() >= n && FEnds.size() >= n; }, timeoutMs);
    }

    // From the end of call i to the start of call i + 1, as the server saw it.
    static milliseconds gap(const RequestLog& log, const std::vector<Clock::time_point>& ends,
                            std::size_t i) {
        return std::chrono::duration_cast<milliseconds>(log.at(i + 1) - ends.at(i));
    }

    void TearDown() override {
        if (FForm)
            FForm->callWatch().stop();
        FForm.reset();
    }

    static inline testkit::TestPki* pki = nullptr;
    static inline testkit::CertFiles* cert = nullptr;
    std::unique_ptr<TForm1> FForm;
    TCallDetailsWindow* FDetails = nullptr;
    TCallWatchPanel* FPanel = nullptr;
    std::vector<Clock::time_point> FEnds;
    // When the watch began each of its calls.
    std::vector<Clock::time_point> FStarts;
};

// The section as the keyboard meets it: from its tab, Tab walks the interval, Start, the state,
// the count and the quota, each named; the interval a user can choose stays within 5 to 3,600 s.
TEST_F(WatchWindowTest, SectionIsReachedAndNamedByKeyboard) {
    testkit::ScriptedServer server({{ok()}}, tls());
    open(server, milliseconds(5000));
    EXPECT_EQ(FDetails->sections()->tabText(FDetails->sections()->currentIndex()),
              QStringLiteral("&Watch"));
    QSpinBox* const box = FPanel->intervalBox();
    EXPECT_EQ(box->minimum(), 5);
    EXPECT_EQ(box->maximum(), 3600);
    // The lines are read by their names, the caption and the value together.
    const std::vector<std::pair<QWidget*, QString>> order = {
        {FPanel->startStopButton(), QString()},
        {FPanel->stateLabel(), QStringLiteral("State: Not started")},
        {FPanel->callsLabel(), QStringLiteral("Calls made by the watch: 0")},
        {FPanel->quotaLabel(), QStringLiteral("Quota: No reply read yet.")},
    };
    for (const auto& [widget, name] : order) {
        QTest::keyClick(FDetails->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(FDetails->focusWidget(), widget) << name.toStdString();
        if (!name.isEmpty()) {
            EXPECT_EQ(widget->accessibleName(), name);
        }
    }
    EXPECT_EQ(box->accessibleName(), QStringLiteral("Repeat every"));
    EXPECT_EQ(unitsOf(FPanel->stateLabel()->text()), u"Not started");
    EXPECT_EQ(FPanel->stateLabel()->text().size(), 11);
    EXPECT_EQ(FPanel->stateLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(FPanel->startStopButton()->text(), QStringLiteral("St&art"));

    // The watch follows the box; typed below the least, the interval is the least.
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("120"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(FForm->callWatch().interval(), std::chrono::seconds(120));
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("2"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->value(), 5);
    EXPECT_EQ(FForm->callWatch().interval(), std::chrono::seconds(5));
}

// Each call starts an interval after the one before ended, and the section counts them.
TEST_F(WatchWindowTest, CallsAnIntervalAfterEachEnd) {
    testkit::ScriptedServer server({{ok()}}, tls());
    const RequestLog log(server);
    open(server, milliseconds(300));
    start();
    ASSERT_TRUE(waitForRequests(log, 4));
    // Each call's outcome is the main window's to say; the rhythm the user chose is not news.
    EXPECT_TRUE(FPanel->announcer()->announced().isEmpty())
        << FPanel->announcer()->announced().toStdString();
    FForm->callWatch().stop();
    for (std::size_t i = 0; i + 1 < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(gap(log, FEnds, i), milliseconds(298));
        EXPECT_LT(gap(log, FEnds, i), milliseconds(900));
    }
    EXPECT_EQ(FPanel->callsLabel()->text(),
              QString::number(static_cast<qulonglong>(FForm->callWatch().callsMade())));
    EXPECT_GE(FForm->callWatch().callsMade(), 4u);
    EXPECT_EQ(unitsOf(FPanel->stateLabel()->text()), u"Stopped");
    EXPECT_EQ(FPanel->startStopButton()->text(), QStringLiteral("St&art"));
    // What the main window shows of a call is the watch's last call.
    EXPECT_EQ(FForm->lastCall()->status, 200);
}

// The state line with the keyboard on it keeps its name while the countdown runs (a screen
// reader would speak each change of it); the text on screen counts down.
TEST_F(WatchWindowTest, TheCountdownIsNotSpokenWhereTheKeyboardIs) {
    testkit::ScriptedServer server({{ok()}}, tls());
    open(server, milliseconds(4000));
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FEnds.size() == 1; }, 10000));
    // Offscreen, the main window takes the activation back after a call: the keyboard is put
    // on the line once that has settled.
    QTest::qWait(200);
    FPanel->stateLabel()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(FDetails->focusWidget(), FPanel->stateLabel());
    const QString named = FPanel->stateLabel()->accessibleName();
    const QString shown = FPanel->stateLabel()->text();
    EXPECT_EQ(named, QStringLiteral("State: ") + shown);
    QTest::qWait(1300);
    EXPECT_NE(FPanel->stateLabel()->text(), shown);
    EXPECT_EQ(FPanel->stateLabel()->accessibleName(), named);
    EXPECT_TRUE(FPanel->announcer()->announced().isEmpty());
}

// Each call is the one Call WebAPI would make then: the main window's token as it is at that
// moment (nothing is frozen at Start); a token field found empty stops the watch, without the
// message box a press of the button would bring.
TEST_F(WatchWindowTest, EachCallTakesTheTokenAsItIsThen) {
    testkit::ScriptedServer server({{ok()}}, tls());
    const RequestLog log(server);
    open(server, milliseconds(300));
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FEnds.size() == 1; }, 10000));
    FForm->Edt_Token->setText(QStringLiteral("other"));
    ASSERT_TRUE(waitForRequests(log, 2));
    FForm->Edt_Token->clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FForm->callWatch().running(); }, 5000));
    const std::vector<std::string> heads = server.requests();
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0].rfind("GET /apijsonv2.php?token=demo HTTP/1.1\r\n", 0), 0u) << heads[0];
    EXPECT_EQ(heads[1].rfind("GET /apijsonv2.php?token=other HTTP/1.1\r\n", 0), 0u) << heads[1];
    EXPECT_EQ(unitsOf(FPanel->stateLabel()->text()), u"Stopped: there is no token to call with");
    EXPECT_EQ(FPanel->stateLabel()->text().size(), 39);
    EXPECT_FALSE(FForm->commandRunning());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A server slower than the interval: the next call waits for the last to end, then an interval.
TEST_F(WatchWindowTest, NeverOverlapsASlowServer) {
    const std::string reply = ok();
    const std::size_t head = reply.size() - rates().size();
    testkit::ConnectionScript slow{reply, testkit::ConnectionScript::End::Close, milliseconds(80),
                                   rates().size() / 8 + 1, head};
    testkit::ScriptedServer server({slow}, tls());
    const RequestLog log(server);
    open(server, milliseconds(150));
    start();
    ASSERT_TRUE(waitForRequests(log, 3, 20000));
    FForm->callWatch().stop();
    for (std::size_t i = 0; i + 1 < 3; ++i) {
        SCOPED_TRACE(i);
        // The call took most of a second, far more than the interval.
        EXPECT_GT(FEnds.at(i) - log.at(i), milliseconds(500));
        EXPECT_GE(gap(log, FEnds, i), milliseconds(148));
    }
}

// A 429 or a 503 with Retry-After, in seconds or as a date: the next call waits at least that
// long, then the interval is back.
TEST_F(WatchWindowTest, WaitsAsRetryAfterAsks) {
    struct Case {
        const char* name;
        bool date;
        const char* statusLine;
    };
    const Case cases[] = {
        {"seconds", false, "429 Too Many Requests"},
        {"httpDate", true, "503 Service Unavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FEnds.clear();
        // Three seconds on from a whole second: the date's wait is between two and three.
        const auto wholeSecond =
            std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        const auto asked = wholeSecond + std::chrono::seconds(3);
        const std::string field =
            c.date ? "Retry-After: " + httpDateOf(asked) + "\r\n" : "Retry-After: 1\r\n";
        testkit::ScriptedServer server(
            {{replyOf(c.statusLine, field, "{\"error\":\"later\"}")}, {ok()}}, tls());
        const RequestLog log(server);
        open(server, milliseconds(200));
        start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return FEnds.size() == 1; }, 10000));
        const QString waiting = FPanel->stateLabel()->text();
        EXPECT_TRUE(waiting.startsWith(c.date ? QStringLiteral("Waiting ")
                                              : QStringLiteral("Waiting 1 s as the service asked: "
                                                               "next call in ")))
            << waiting.toStdString();
        // The error reply's quota is read too: all it says is when to call again.
        EXPECT_TRUE(FPanel->quotaLabel()->text().startsWith(QStringLiteral("Call again in ")))
            << FPanel->quotaLabel()->text().toStdString();
        ASSERT_TRUE(waitForRequests(log, 3));
        FForm->callWatch().stop();
        if (c.date) {
            EXPECT_GE(log.wallAt(1), asked);
            EXPECT_LT(log.wallAt(1), asked + milliseconds(1000));
        } else {
            EXPECT_GE(gap(log, FEnds, 0), milliseconds(998));
            EXPECT_LT(gap(log, FEnds, 0), milliseconds(1600));
        }
        EXPECT_GE(gap(log, FEnds, 1), milliseconds(198));
        EXPECT_LT(gap(log, FEnds, 1), milliseconds(1000));
        FForm.reset();
    }
}

// Failures in a row: the interval, then twice, four and eight times it, and no more; the section
// says so, and the change is announced.
TEST_F(WatchWindowTest, BacksOffAfterFailuresInARow) {
    testkit::ScriptedServer server({{replyOf("503 Service Unavailable", "", "{}")}}, tls());
    const RequestLog log(server);
    open(server, milliseconds(200));
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FEnds.size() == 3; }, 10000));
    const QString state = FPanel->stateLabel()->text();
    EXPECT_TRUE(state.startsWith(QStringLiteral("Backing off: next call in ")))
        << state.toStdString();
    EXPECT_TRUE(state.endsWith(QStringLiteral(" after 3 failures"))) << state.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FPanel->announcer()->announced() != QString(); }));
    EXPECT_TRUE(FPanel->announcer()->announced().startsWith(
        QStringLiteral("Watch backing off: next call in ")));
    ASSERT_TRUE(waitForRequests(log, 6, 15000));
    FForm->callWatch().stop();
    // The server never sees a call sooner than the wait; what the server sees beyond it is
    // what each call costs before its request arrives (the command's pause, the connection,
    // TLS), which a slow build stretches, so the waits themselves are read where the watch
    // begins each call.
    const int expected[] = {200, 400, 800, 1600, 1600};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(gap(log, FEnds, i), milliseconds(expected[i] - 2));
        EXPECT_LT(gap(log, FEnds, i), milliseconds(expected[i] + 1000));
        const auto wait = std::chrono::duration_cast<milliseconds>(FStarts.at(i + 1) - FEnds.at(i));
        EXPECT_GE(wait, milliseconds(expected[i] - 2));
        EXPECT_LT(wait, milliseconds(expected[i] + 150));
    }
}

// A reply that says no calls are left stops the watch, which says why, on screen and aloud.
TEST_F(WatchWindowTest, StopsWhenTheQuotaSaysNoneAreLeft) {
    testkit::ScriptedServer server(
        {{ok("X-RateLimit-Limit: 1000\r\nX-RateLimit-Remaining: 0\r\nX-RateLimit-Reset: 600\r\n")}},
        tls());
    const RequestLog log(server);
    open(server, milliseconds(100));
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FForm->callWatch().running(); }, 10000));
    QTest::qWait(400);
    EXPECT_EQ(log.size(), 1u);
    const std::u16string said = u"Stopped: no calls left in the quota";
    EXPECT_EQ(unitsOf(FPanel->stateLabel()->text()), said);
    EXPECT_EQ(FPanel->stateLabel()->text().size(), 35);
    EXPECT_EQ(unitsOf(FPanel->announcer()->announced()),
              u"Watch stopped: no calls left in the quota.");
    EXPECT_TRUE(FPanel->quotaLabel()->text().startsWith(QStringLiteral("0 of 1,000 calls left; ")))
        << FPanel->quotaLabel()->text().toStdString();
    EXPECT_EQ(FPanel->callsLabel()->text(), QStringLiteral("1"));
}

// Stop, Escape in the details window and closing either window stop the watch at once: a call
// under way is cancelled within a second, and no call follows.
TEST_F(WatchWindowTest, StopsAtOnce) {
    enum class When { DuringACall, WhileWaiting };
    struct Case {
        const char* name;
        When when;
        std::function<void(TForm1&, TCallDetailsWindow&, TCallWatchPanel&)> act;
        const char16_t* said;
    };
    const Case cases[] = {
        {"closeTheMainWindow", When::DuringACall,
         [](TForm1& form, TCallDetailsWindow&, TCallWatchPanel&) { form.close(); },
         u"Stopped: the window was closed"},
        {"closeTheDetails", When::DuringACall,
         [](TForm1&, TCallDetailsWindow& details, TCallWatchPanel&) { details.close(); },
         u"Stopped: the window was closed"},
        {"escapeAsTheUserPressesIt", When::DuringACall,
         [](TForm1&, TCallDetailsWindow& details, TCallWatchPanel&) {
             QWindow* handle = details.windowHandle();
             using Queued = QWindowSystemInterface::AsynchronousDelivery;
             QWindowSystemInterface::handleKeyEvent<Queued>(handle, QEvent::KeyPress,
                                                            Qt::Key_Escape, Qt::NoModifier);
             QWindowSystemInterface::handleKeyEvent<Queued>(handle, QEvent::KeyRelease,
                                                            Qt::Key_Escape, Qt::NoModifier);
         },
         u"Stopped: the call was cancelled"},
        {"stopClickedDuringACall", When::DuringACall,
         [](TForm1&, TCallDetailsWindow& details, TCallWatchPanel& panel) {
             // On the window, as the window system delivers a click, so that it meets the
             // input the running call holds back.
             const QPushButton* button = panel.startStopButton();
             QTest::mouseClick(details.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                               button->mapTo(&details, button->rect().center()));
         },
         u"Stopped"},
        {"escapeInTheDetailsWhileWaiting", When::WhileWaiting,
         [](TForm1&, TCallDetailsWindow& details, TCallWatchPanel&) {
             QTest::keyClick(details.focusWidget(), Qt::Key_Escape);
         },
         u"Stopped: the window was closed"},
        {"stopWhileWaiting", When::WhileWaiting,
         [](TForm1&, TCallDetailsWindow&, TCallWatchPanel& panel) {
             QTest::keyClick(panel.startStopButton(), Qt::Key_Space);
         },
         u"Stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FEnds.clear();
        // A quick call, then a server that never answers.
        testkit::ScriptedServer server({{ok()}, {"", testkit::ConnectionScript::End::Stall}},
                                       tls());
        const RequestLog log(server);
        open(server, milliseconds(c.when == When::DuringACall ? 100 : 400));
        start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return FEnds.size() == 1; }, 10000));
        std::optional<Clock::time_point> actedAt;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, FForm.get(), [&] {
            if (!actedAt && (c.when == When::WhileWaiting || log.size() >= 2)) {
                actedAt = Clock::now();
                c.act(*FForm, *FDetails, *FPanel);
            }
        });
        poll.start(10);
        ASSERT_TRUE(QTest::qWaitFor([&] { return actedAt.has_value(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !FForm->commandRunning(); }, 5000));
        EXPECT_LT(Clock::now() - *actedAt, milliseconds(1000));
        poll.stop();
        EXPECT_FALSE(FForm->callWatch().running());
        EXPECT_EQ(unitsOf(FPanel->stateLabel()->text()), c.said);
        const std::size_t requests = log.size();
        QTest::qWait(600);
        EXPECT_EQ(log.size(), requests);
        EXPECT_EQ(requests, c.when == When::DuringACall ? 2u : 1u);
        FForm.reset();
    }
}

} // namespace
} // namespace halvo::app
