// The History section as a user meets it: calls pressed in the real main window against a
// scripted local HTTPS server, the list read by its texts, a call shown by the keyboard and
// followed again, two recorded calls compared; and the row texts and the comparison's sentences
// on their own, by code points.
#include "call_details_history.h"

#include "call_details_window.h"
#include "call_history.h"
#include "history_window_suite.h"

#include "halvo/app/reply_parse.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace halvo::app {
namespace {

TEST_F(HistoryWindowSuite, ListsEachCallAndShowsThePickedOneUntilShowLatest) {
    const std::string first = ratesOf("589,500", "10:00");
    const std::string refused = R"({"error":"unknown token"})";
    callEach({replyOf("HTTP/1.1 200 OK", first), replyOf("HTTP/1.1 401 Unauthorized", refused),
              replyOf("HTTP/1.1 200 OK", ratesOf("590,000", "10:05"))});
    TCallDetailsWindow* window = openHistory();
    ASSERT_EQ(list()->topLevelItemCount(), 3);
    EXPECT_EQ(list()->accessibleName(), units(u"Calls of this run"));
    EXPECT_EQ(list()->headerItem()->text(6), units(u"Rates changed"));

    EXPECT_EQ(cell(0, 0), units(u"1"));
    EXPECT_EQ(cell(0, 1), timeOf(1));
    EXPECT_EQ(cell(0, 2), units(u"200 OK"));
    EXPECT_TRUE(cell(0, 3).endsWith(units(u" ms")) || cell(0, 3).endsWith(units(u" s")));
    EXPECT_EQ(first.size(), 62u);
    EXPECT_EQ(cell(0, 4), units(u"62 bytes"));
    EXPECT_EQ(cell(0, 5), units(u"1"));
    EXPECT_EQ(cell(0, 7), units(u"kept"));
    EXPECT_EQ(cell(1, 2), units(u"401 Unauthorized"));
    EXPECT_EQ(cell(1, 4), units(u"25 bytes"));
    EXPECT_EQ(cell(1, 5), units(u"none"));
    EXPECT_EQ(cell(1, 6), units(u"none"));
    EXPECT_EQ(cell(1, 7), units(u"kept"));
    const QString latestNote = units(u"Shown: the latest call, call 3 (") + timeOf(3) +
                               units(u"); each new call is shown as it ends.");
    EXPECT_EQ(latestNote.size(), 77);
    EXPECT_EQ(window->historySection()->shownNote()->text(), latestNote);

    // Up from the latest call to the refused one, and Enter shows it.
    list()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list(), Qt::Key_Up);
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(statusLineShown(), units(u"HTTP/1.1 401 Unauthorized"));
    EXPECT_TRUE(window->windowTitle().endsWith(units(u" (call 2, an earlier call)")));
    const QString earlierNote =
        units(u"Shown: call 2 (") + timeOf(2) +
        units(u"), an earlier call; new calls are listed here, and Show latest shows them again.");
    EXPECT_EQ(earlierNote.size(), 103);
    EXPECT_EQ(window->historySection()->shownNote()->text(), earlierNote);

    // A new call is listed, not shown.
    callEach({replyOf("HTTP/1.1 503 Service Unavailable", "{}")});
    EXPECT_EQ(list()->topLevelItemCount(), 4);
    EXPECT_EQ(statusLineShown(), units(u"HTTP/1.1 401 Unauthorized"));
    EXPECT_EQ(cell(3, 2), units(u"503 Service Unavailable"));

    auto* showLatest = part<QPushButton>("ShowLatest");
    ASSERT_NE(showLatest, nullptr);
    EXPECT_EQ(showLatest->text(), units(u"Show latest"));
    QTest::mouseClick(showLatest, Qt::LeftButton);
    EXPECT_EQ(statusLineShown(), units(u"HTTP/1.1 503 Service Unavailable"));
    EXPECT_EQ(window->windowTitle().size(), 23); // "Call details - HH:mm:ss"
    EXPECT_FALSE(showLatest->isEnabled());
    callEach({replyOf("HTTP/1.1 200 OK", first)});
    EXPECT_EQ(statusLineShown(), units(u"HTTP/1.1 200 OK"));
}

TEST_F(HistoryWindowSuite, ComparesTwoRecordedCallsByTheirPaths) {
    callEach({replyOf("HTTP/1.1 200 OK", ratesOf("589,500", "10:00")),
              replyOf("HTTP/1.1 200 OK",
                      R"({"total":2,"items":[{"slug":"eur","p":"70,000","t":"10:05"},)"
                      R"({"slug":"usd","p":"590,000","t":"10:05"}]})")});
    openHistory();
    auto* compare = part<QPushButton>("CompareCalls");
    ASSERT_NE(compare, nullptr);
    EXPECT_FALSE(compare->isEnabled());
    // Both calls selected by the keyboard: the first, then Shift+Down.
    list()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list(), Qt::Key_Home);
    QTest::keyClick(list(), Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(list()->selectedItems().size(), 2);
    ASSERT_TRUE(compare->isEnabled());
    QTest::mouseClick(compare, Qt::LeftButton);
    const QStringList lines = part<QPlainTextEdit>("Changes")->toPlainText().split(u'\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], units(u"From call 1 (") + timeOf(1) + units(u") to call 2 (") + timeOf(2) +
                            units(u"): 3 changed, 1 added, 0 removed."));
    EXPECT_EQ(lines[1], units(u"changed $['total']: 1 -> 2"));
    EXPECT_EQ(lines[2], units(u"added $['items'][0]: {} (3)"));
    EXPECT_EQ(lines[3], units(u"changed $['items'][1]['p']: \"589,500\" -> \"590,000\""));
    EXPECT_EQ(lines[4], units(u"changed $['items'][1]['t']: \"10:00\" -> \"10:05\""));
}

// Large replies: the history lets them go as the next reply is parsed, so that a run of large
// calls costs no more at its peak than without it. The one before stays while the memo shows
// it and the tree compares the new reply with it, and goes then.
std::weak_ptr<const std::string> firstBody;
long firstHolders = -1;

TEST_F(HistoryWindowSuite, LargeRepliesGoAsTheNextIsParsed) {
    const auto large = [](char fill) {
        return replyOf("HTTP/1.1 200 OK",
                       R"({"a":")" + std::string(std::size_t{6} << 20, fill) + R"("})");
    };
    callEach({large('x')});
    firstBody = FForm->callHistory().find(1)->record->body;
    ASSERT_FALSE(firstBody.expired());
    TReplyParse::setCheckHookForTesting([] { firstHolders = firstBody.use_count(); });
    callEach({large('y')});
    TReplyParse::setCheckHookForTesting(nullptr);
    EXPECT_EQ(firstHolders, 2); // the memo's and the tree's comparison's, the same bytes
    EXPECT_TRUE(firstBody.expired());
    const TCallHistory& history = FForm->callHistory();
    ASSERT_EQ(history.entries().size(), 2u);
    EXPECT_TRUE(history.entries()[0].replyDropped);
    EXPECT_FALSE(history.entries()[1].replyDropped);
    // What was let go still reads in the list.
    openHistory();
    EXPECT_EQ(cell(0, 4), units(u"6,291,464 bytes"));
    EXPECT_EQ(cell(0, 7), units(u"let go"));
    EXPECT_EQ(cell(1, 7), units(u"kept"));
}

// Entries as the history makes them, for the texts and comparisons that need no window.
class HistoryTextsTest : public testing::Test {
protected:
    const TCallEntry& add(const std::string& statusLine, const std::string& body,
                          halvo::rates::TRatesSeen rates = {}, int rows = -1) {
        auto record = std::make_shared<TCallRecord>();
        record->statusLine = statusLine;
        record->endedLocal = QTime(14, 3, 21 + static_cast<int>(FHistory.entries().size()));
        if (!body.empty())
            record->body = std::make_shared<const std::string>(body);
        return FHistory.add(record, std::move(rates), rows, std::uint64_t{1} << 40);
    }
    TCallHistory FHistory{100, 1000};
};

TEST_F(HistoryTextsTest, RowsSayEachFactInWordsAndMarkWhatCameFromTheNetwork) {
    halvo::rates::TRatesSeen rates;
    rates.changed = 2;
    rates.added = 1;
    rates.removed = 3;
    add("HTTP/1.1 200 OK", std::string(800, ' '), rates, 1234);
    add("HTTP/1.1 418 \u202Eabc", "{}");
    add("", "");
    add("HTTP/1.1 200 OK", std::string(300, ' ')); // the first reply goes: 1,100 > 1,000

    const QStringList titles = historyColumnTitles();
    ASSERT_EQ(titles.size(), 8);
    EXPECT_EQ(titles.join(u'|'),
              units(u"Call|Time|Status|Time taken|Size|Rows|Rates changed|Reply"));
    const auto& entries = FHistory.entries();
    const QStringList first = historyRowTexts(entries[0]);
    ASSERT_EQ(first.size(), 8);
    EXPECT_EQ(first[0], units(u"1"));
    EXPECT_EQ(first[1], units(u"14:03:21"));
    EXPECT_EQ(first[2], units(u"200 OK"));
    EXPECT_EQ(first[4], units(u"800 bytes"));
    EXPECT_EQ(first[5], units(u"1,234"));
    EXPECT_EQ(first[6], units(u"2, 1 new, 3 gone"));
    EXPECT_EQ(first[7], units(u"let go"));
    // The reason phrase's override shows as a mark and cannot turn the row around.
    EXPECT_EQ(historyRowTexts(entries[1])[2], units(u"418 \u27E8RLO\u27E9abc"));
    const QStringList none = historyRowTexts(entries[2]);
    EXPECT_EQ(none[2], units(u"No reply"));
    EXPECT_EQ(none[4], units(u"0 bytes"));
    EXPECT_EQ(none[7], units(u"none"));
}

TEST_F(HistoryTextsTest, SaysWhyTwoCallsCannotBeCompared) {
    add("HTTP/1.1 200 OK", R"({"a":1})" + std::string(990, ' '));
    add("HTTP/1.1 200 OK", R"({"a":2})");
    add("HTTP/1.1 500 Internal Server Error", "");
    add("HTTP/1.1 200 OK", "not json");
    add("HTTP/1.1 200 OK", R"({"a":3})");
    const auto& e = FHistory.entries();
    ASSERT_TRUE(e[0].replyDropped);
    struct Case {
        const char* name;
        const TCallEntry& earlier;
        const TCallEntry& later;
        std::u16string says;
    };
    const Case cases[] = {
        {"a reply let go", e[0], e[1],
         u"The reply of call 1 (14:03:21) was let go to keep the history within its bounds, so "
         u"it cannot be compared."},
        {"no body", e[1], e[2],
         u"No reply body came with call 3 (14:03:23), so there is nothing to compare."},
        {"the later not JSON", e[1], e[3],
         u"The reply of call 4 (14:03:24) is not JSON, so it cannot be compared."},
        {"the earlier not JSON", e[3], e[4],
         u"The reply of call 4 (14:03:24) is not JSON, so it cannot be compared."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compareCalls(c.earlier, c.later, std::uint64_t{1} << 40), units(c.says));
    }
    EXPECT_EQ(compareCalls(e[1], e[4], 0),
              units(u"There is not enough memory to read the reply of call 5 (14:03:25) for the "
                    u"comparison."));
    EXPECT_EQ(compareCalls(e[4], e[4], std::uint64_t{1} << 40),
              units(u"From call 5 (14:03:25) to call 5 (14:03:25): 0 changed, 0 added, 0 "
                    u"removed.\nNo value changed."));
}

TEST_F(HistoryTextsTest, ChangedValuesAreMarkedAndCutToAReadableLength) {
    add("HTTP/1.1 200 OK", R"({"k\u202e":"x","long":")" + std::string(300, 'a') + R"("})");
    add("HTTP/1.1 200 OK", R"({"k\u202e":"y","long":")" + std::string(300, 'b') + R"("})");
    const QStringList lines =
        compareCalls(FHistory.entries()[0], FHistory.entries()[1], std::uint64_t{1} << 40)
            .split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1], units(u"changed $['k\u27E8RLO\u27E9']: \"x\" -> \"y\""));
    const QString cut = units(u"changed $['long']: \"") + QString(199, u'a') + units(u"… -> \"") +
                        QString(199, u'b') + units(u"…");
    EXPECT_EQ(lines[2], cut);
}

} // namespace
} // namespace halvo::app
