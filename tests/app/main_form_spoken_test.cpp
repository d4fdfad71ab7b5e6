// What the window tells a screen reader by itself: a call's outcome once it ends, a slow call's
// line, the busy window and, on Ctrl+I, the call's explanation. Read as a screen reader gets
// them: the accessibility events the window raises, recorded by an update handler, and the texts
// of the interfaces they name, as a platform bridge gets them.
#include "halvo/app/main_form.h"

#include "accessibility_recorder.h"
#include "announcer.h"
#include "app_dialogs.h"
#include "call_progress_strip.h"
#include "fake_service_suite.h"

#include "halvo/jsonview/jsontreeview.h"
#include "halvo/widgets/adv_column_grid.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace halvo::app {
namespace {

struct Heard {
    QAccessible::Event type;
    QObject* object;
    QString name;  // of the object, read when the event came
    bool busy;     // a StateChanged's object's busy state then
    bool busyFlip; // a StateChanged that says busy changed
};

std::vector<Heard>* gHeard = nullptr;

void record(QAccessibleEvent* event) {
    if (!gHeard)
        return;
    QAccessibleInterface* iface = event->accessibleInterface();
    Heard heard{event->type(), event->object(), QString(), false, false};
    if (iface) {
        heard.name = iface->text(QAccessible::Name);
        heard.busy = iface->state().busy;
    }
    if (event->type() == QAccessible::StateChanged)
        heard.busyFlip = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().busy;
    gHeard->push_back(heard);
}

// The error heading, by code point.
const QString kErrorHeading = QString::fromUtf16(
    u"\u0628\u0631\u0648\u0632 \u062E\u0637\u0627 \u062F\u0631 \u0647\u0646\u06AF\u0627\u0645 "
    u"\u0641\u0631\u0627\u062E\u0648\u0627\u0646\u06CC \u0648\u0628 "
    u"\u0633\u0631\u0648\u06CC\u0633");

class SpokenTest : public FakeServiceSuite {
protected:
    void SetUp() override {
        ASSERT_EQ(kErrorHeading.size(), 35);
        setBoxHookForTesting(
            [this](BoxKind, const QString&, const QString& text) { FBoxes.push_back(text); });
        FForm = std::make_unique<TForm1>(nullptr, prefix(), trustingOptions());
        FForm->show();
        FForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
        gHeard = &FHeard;
        listenToAccessibility(record);
    }
    void TearDown() override {
        listenToAccessibility({});
        gHeard = nullptr;
        FForm.reset();
        setBoxHookForTesting({});
    }

    // Enter in the token field, as a user starts a call.
    void call(const QString& token) {
        FForm->Edt_Token->setFocus();
        FForm->Edt_Token->setText(token);
        QTest::keyClick(FForm->Edt_Token, Qt::Key_Return);
    }

    // What the announcer said (its name each time it showed) since the last call to this.
    QStringList announced() {
        QStringList said;
        for (const Heard& h : FHeard)
            if (h.object == FForm->announcer() && h.type == QAccessible::ObjectShow)
                said << h.name;
        FHeard.clear();
        return said;
    }

    // "HH:mm:ss" of the call whose rates the table shows, from its tooltip.
    QString ratesTime() const {
        const TAdvColumnGrid& grid = *FForm->Grd_Results;
        return grid.model()->data(grid.model()->index(1, 0), Qt::ToolTipRole).toString().right(8);
    }

    std::unique_ptr<TForm1> FForm;
    std::vector<Heard> FHeard;
    std::vector<QString> FBoxes;
};

TEST_F(SpokenTest, EachOutcomeIsSpokenOnceWhereTheFocusIs) {
    const QString earlier = QStringLiteral(" The rates shown are of the call at ");
    struct Case {
        const char* token;
        QString said;        // empty: nothing is announced
        bool ratesOfEarlier; // followed by the sentence on the earlier call's rates
        bool errorBox;
    };
    const Case cases[] = {
        // No success yet: the table holds no call's rates and nothing is said of them.
        {"status-404",
         kErrorHeading + QStringLiteral(". Error on request: HTTP/1.1 404 Not Found [ 0 ]."), false,
         false},
        {"demo", QStringLiteral("HTTP/1.1 200 OK. Total Rows: 17."), false, false},
        {"status-500",
         kErrorHeading +
             QStringLiteral(". Error on request: HTTP/1.1 500 Internal Server Error [ 0 ]."),
         true, false},
        // Only the first line of a reply that is not JSON.
        {"html", kErrorHeading + QStringLiteral(". Response JSON Format Error: <!DOCTYPE html>."),
         true, false},
        {"empty", kErrorHeading + QStringLiteral(". Response JSON Format Error."), true, false},
        // JSON the reader cannot take: the status line is all that changed.
        {"nbsp", QStringLiteral("HTTP/1.1 200 OK."), true, false},
        // The error box speaks for itself.
        {"array", QString(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        FBoxes.clear();
        announced();
        call(QString::fromLatin1(c.token));
        EXPECT_EQ(QApplication::focusWidget(), FForm->Edt_Token);
        QString expected = c.said;
        if (c.ratesOfEarlier)
            expected += earlier + ratesTime() + u'.';
        if (expected.isEmpty())
            EXPECT_EQ(announced(), QStringList());
        else
            EXPECT_EQ(announced(), QStringList{expected});
        EXPECT_EQ(FBoxes.size(), c.errorBox ? 1u : 0u);
    }
}

TEST_F(SpokenTest, WindowIsBusyDuringTheCallAndASlowCallSaysItsLine) {
    bool busyDuring = false;
    QString stripLine;
    QTimer::singleShot(TForm1::kBusySpokenAfterMs + 300, FForm.get(), [&] {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(FForm.get());
        busyDuring = window && window->state().busy;
        stripLine = FForm->callProgressStrip()->text();
        FForm->cancelCall();
    });
    call(QStringLiteral("slow-4000"));

    QStringList flips;
    for (const Heard& h : FHeard)
        if (h.object == FForm.get() && h.type == QAccessible::StateChanged && h.busyFlip)
            flips << (h.busy ? QStringLiteral("busy") : QStringLiteral("idle"));
    EXPECT_EQ(flips, (QStringList{QStringLiteral("busy"), QStringLiteral("idle")}));
    EXPECT_TRUE(busyDuring);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(FForm.get());
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->state().busy);

    const QString waiting = QStringLiteral("Waiting for the reply... Escape cancels.");
    EXPECT_EQ(stripLine, waiting);
    EXPECT_EQ(announced(), (QStringList{waiting, QStringLiteral("The call was cancelled.")}));
    EXPECT_EQ(QApplication::focusWidget(), FForm->Edt_Token);
}

// A screen reader asks after every event it is told of; a call tells it nothing of the URL
// field when the URL stays as it was, and still rebuilds a URL the user changed.
TEST_F(SpokenTest, CallLeavesAnUnchangedUrlFieldUntold) {
    call(QStringLiteral("demo"));
    const QString url = FForm->Edt_BaseURL->text();
    FHeard.clear();
    call(QStringLiteral("demo"));
    std::size_t urlEvents = 0;
    for (const Heard& h : FHeard)
        urlEvents += h.object == FForm->Edt_BaseURL ? 1 : 0;
    EXPECT_EQ(urlEvents, 0u);
    EXPECT_EQ(FForm->Edt_BaseURL->text(), url);

    FForm->Edt_BaseURL->setText(QStringLiteral("https://elsewhere.example/"));
    call(QStringLiteral("demo"));
    EXPECT_EQ(FForm->Edt_BaseURL->text(), url);
}

TEST_F(SpokenTest, CtrlISpeaksTheExplanationWhereverTheFocusIs) {
    EXPECT_EQ(FForm->Btn_CallApi->accessibleDescription(),
              QStringLiteral("Ctrl+I speaks the last call's details."));

    FForm->Edt_Token->setFocus();
    QTest::keyClick(FForm->Edt_Token, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(announced(), QStringList{QStringLiteral("No call yet.")});

    call(QStringLiteral("demo"));
    announced();
    const QStringList lines = FForm->Lbl_HttpStatus->accessibleDescription().split(u'\n');
    ASSERT_EQ(lines.size(), 1);
    ASSERT_FALSE(lines[0].isEmpty());
    const QString steps = lines[0].endsWith(u'.') ? lines[0] : lines[0] + u'.';
    EXPECT_FALSE(steps.contains(QStringLiteral("demo"))); // the token is masked
    // What happened in plain words comes first, then the steps.
    const QString worked = QStringLiteral("The call worked: the service answered 200 OK with ");
    ASSERT_EQ(worked.size(), 50);
    QTest::keyClick(FForm->Edt_Token, Qt::Key_I, Qt::ControlModifier);
    const QStringList said = announced();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith(worked)) << said[0].toStdString();
    EXPECT_TRUE(said[0].endsWith(QStringLiteral(" bytes of JSON. ") + steps))
        << said[0].toStdString();
    const QString expected = said[0];

    QWidget* const places[] = {FForm->Edt_Token, FForm->Edt_BaseURL, FForm->JSONTreeView1,
                               FForm->Grd_Results, FForm->Btn_CallApi};
    for (QWidget* place : places) {
        SCOPED_TRACE(place->objectName().toStdString());
        place->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), place);
        QTest::keyClick(place, Qt::Key_I, Qt::ControlModifier);
        EXPECT_EQ(announced(), QStringList{expected});
        EXPECT_EQ(QApplication::focusWidget(), place);
    }
}

TEST(SpokenSentences, JoinPartsAsSentences) {
    struct Case {
        const char* name;
        QStringList parts;
        QString said;
    };
    const Case cases[] = {
        {"none", {}, QString()},
        {"empty parts dropped",
         {QString(), QStringLiteral("  "), QStringLiteral("a")},
         QStringLiteral("a.")},
        {"a stop added only where none is",
         {QStringLiteral("HTTP/1.1 200 OK"), QStringLiteral("Done."), QStringLiteral("Why?"),
          QStringLiteral("Yes!")},
         QStringLiteral("HTTP/1.1 200 OK. Done. Why? Yes!")},
        {"Arabic question mark ends a sentence",
         {QString::fromUtf16(u"\u0686\u061F")},
         QString::fromUtf16(u"\u0686\u061F")},
        {"a trailing colon ends the part",
         {QStringLiteral("Error: "), QStringLiteral(":")},
         QStringLiteral("Error.")},
        {"line breaks as spaces",
         {QStringLiteral("one\r\ntwo\nthree")},
         QStringLiteral("one two three.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spokenSentences(c.parts), c.said);
    }
}

TEST(SpokenSentences, FirstLineReadsOnlyTheStartOfALongReply) {
    struct Case {
        const char* name;
        std::string utf8;
        QString line;
    };
    const QString ellipsis(QChar(0x2026));
    const Case cases[] = {
        {"one line", "abc", QStringLiteral("abc")},
        {"up to CR", "abc\rdef", QStringLiteral("abc")},
        {"up to LF", "abc\ndef", QStringLiteral("abc")},
        {"empty first line", "\nabc", QString()},
        {"controls as marks",
         "\xE2\x80\xAE"
         "0001",
         QString::fromUtf16(u"\u27E8RLO\u27E90001")},
        {"long line elided", std::string(10'000'000, 'x'), QString(10, u'x') + ellipsis},
        {"long Persian line elided",
         [] {
             std::string s;
             for (int i = 0; i < 100; ++i)
                 s += "\xD9\xBE"; // U+067E
             return s;
         }(),
         QString(10, QChar(0x067E)) + ellipsis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(firstLineOfUtf8(c.utf8, 10), c.line);
    }
}

} // namespace
} // namespace halvo::app
