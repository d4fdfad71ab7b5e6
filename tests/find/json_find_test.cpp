// The find bar and its runner: finds run off the GUI thread, the newest one wins, and the bar
// moves the tree's current row through the matches.
#include "json_find_bar.h"

#include "find_marks.h"
#include "support/contrast.h"

#include "halvo/find/tree_find.h"
#include "halvo/json/json_compare.h"
#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/jsontreeview.h"
#include "support/json_parse.h"

#include <QAccessible>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QtGui/private/qguiapplication_p.h>
#include <gtest/gtest.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using halvo::find::findBarOf;
using halvo::find::TJsonFindBar;
using halvo::find::detail::TFindOutcome;
using halvo::find::detail::TFindRunner;

namespace {

using halvo::test::parse;

TEST(FindBarCount, ReadsAsPeopleCount) {
    const struct {
        std::size_t current;
        std::size_t total;
        std::u16string text;
    } cases[] = {
        {0, 0, u"No matches"},           {0, 1, u"1 of 1"},
        {2, 1204, u"3 of 1,204"},        {1203, 1204, u"1,204 of 1,204"},
        {0, 2500000, u"1 of 2,500,000"},
    };
    for (const auto& c : cases) {
        const QString text = TJsonFindBar::countText(c.current, c.total);
        EXPECT_EQ(text.size(), static_cast<qsizetype>(c.text.size()));
        EXPECT_EQ(text.toStdU16String(), c.text);
    }
}

// Only the newest find's outcome comes back, however the finds before it end.
TEST(FindRunner, NewestFindWinsAndOlderOnesStop) {
    std::atomic<int> started{0};
    std::atomic<int> stoppedEarly{0};
    TFindRunner runner([&](const TJSONValue&, const QString& text, const std::atomic<bool>& stop,
                           TFindOutcome& outcome) {
        ++started;
        if (text == QStringLiteral("slow")) {
            // Waits to be told to stop, as a long find checks its flag.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!stop && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (stop)
                ++stoppedEarly;
        }
        outcome.matches = {static_cast<std::uint32_t>(text.size())};
    });
    const std::shared_ptr<const TJSONValue> root = parse("[1]");
    QSignalSpy spy(&runner, &TFindRunner::finished);
    runner.start(root, QStringLiteral("slow"));
    while (started == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runner.start(root, QStringLiteral("ab"));
    const std::uint64_t newest = runner.start(root, QStringLiteral("abc"));
    ASSERT_TRUE(spy.wait(5000));
    QTest::qWait(50);
    ASSERT_EQ(spy.count(), 1);
    const auto outcome = spy.at(0).at(0).value<TFindOutcome>();
    EXPECT_EQ(outcome.generation, newest);
    EXPECT_EQ(outcome.matches, (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(stoppedEarly.load(), 1);
}

TEST(FindRunner, CancelledFindGivesNoOutcome) {
    TFindRunner runner;
    QSignalSpy spy(&runner, &TFindRunner::finished);
    runner.start(parse(R"(["a","b"])"), QStringLiteral("a"));
    runner.cancel();
    QTest::qWait(100);
    EXPECT_EQ(spy.count(), 0);
    runner.start(parse(R"(["a","b","A"])"), QStringLiteral("a"));
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy.at(0).at(0).value<TFindOutcome>().matches, (std::vector<std::uint32_t>{1, 3}));
}

class FindBarTest : public testing::Test {
protected:
    void SetUp() override {
        FDocument.setJsonText(
            QStringLiteral(R"({"total":3,"items":[{"slug":"usd","p":"1"},{"slug":"eur","p":"2"},)"
                           R"({"slug":"USDT","p":"3"}]})"));
        FTree.resize(480, 320);
        FTree.setJSONDocument(&FDocument);
        halvo::find::attachFindBar(FTree);
        FTree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FTree));
    }

    // Opens the tree's own bar, as Ctrl+F does.
    void open() {
        Q_EMIT FTree.findRequested();
        FBar = findBarOf(FTree);
        ASSERT_NE(FBar, nullptr);
    }

    // Types into the field and waits for the count.
    void type(const QString& text) {
        QSignalSpy spy(FBar, &TJsonFindBar::matchesChanged);
        QTest::keyClicks(FBar->field(), text);
        while (FBar->finding())
            ASSERT_TRUE(spy.wait(5000));
    }

    int currentRow() const { return FTree.selected() ? FTree.selected().absoluteIndex() : -1; }

    TJSONDocument FDocument;
    TJSONTreeView FTree;
    TJsonFindBar* FBar = nullptr;
};

// Rows: 0 {} 1 total 2 items 3 [0] 4 slug 5 p 6 [1] 7 slug 8 p 9 [2] 10 slug 11 p.
TEST_F(FindBarTest, TypingFindsAndEnterWalksTheMatchesBothWays) {
    open();
    EXPECT_TRUE(FBar->field()->hasFocus());
    type(QStringLiteral("usd"));
    EXPECT_EQ(FBar->matches(), (std::vector<std::uint32_t>{4, 10}));
    EXPECT_EQ(FBar->countLabel()->text(), QStringLiteral("1 of 2"));
    EXPECT_EQ(currentRow(), 4);
    EXPECT_EQ(FBar->pathLabel()->accessibleDescription(), QStringLiteral("$.items[0].slug"));

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;
        const char* count;
    } steps[] = {
        {Qt::Key_Return, Qt::NoModifier, 10, "2 of 2"},
        {Qt::Key_Return, Qt::NoModifier, 4, "1 of 2"}, // wraps
        {Qt::Key_Return, Qt::ShiftModifier, 10, "2 of 2"},
        {Qt::Key_F3, Qt::NoModifier, 4, "1 of 2"},
        {Qt::Key_F3, Qt::ShiftModifier, 10, "2 of 2"},
        {Qt::Key_Enter, Qt::NoModifier, 4, "1 of 2"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.count);
        QTest::keyClick(FBar->field(), step.key, step.modifiers);
        EXPECT_EQ(currentRow(), step.row);
        EXPECT_EQ(FBar->countLabel()->text(), QLatin1String(step.count));
        EXPECT_TRUE(FBar->field()->hasFocus());
    }
}

TEST_F(FindBarTest, NoMatchesEmptyTextAndEscape) {
    open();
    type(QStringLiteral("gbp"));
    EXPECT_TRUE(FBar->matches().empty());
    EXPECT_EQ(FBar->countLabel()->text(), QStringLiteral("No matches"));

    FBar->field()->clear();
    EXPECT_TRUE(FBar->countLabel()->text().isEmpty());

    type(QStringLiteral("2"));
    // "p":"2" only: "total":3 and the indexes are not values.
    EXPECT_EQ(FBar->matches(), (std::vector<std::uint32_t>{8}));

    QTest::keyClick(FBar->field(), Qt::Key_Escape);
    EXPECT_FALSE(FBar->isVisible());
    EXPECT_TRUE(FTree.hasFocus());
    EXPECT_EQ(currentRow(), 8); // the match stays the current row
}

TEST_F(FindBarTest, FindStartsFromTheCurrentRow) {
    FTree.setSelected(FTree.Items().item(6));
    open();
    type(QStringLiteral("slug"));
    EXPECT_EQ(FBar->matches(), (std::vector<std::uint32_t>{4, 7, 10}));
    EXPECT_EQ(currentRow(), 7);
    EXPECT_EQ(FBar->countLabel()->text(), QStringLiteral("2 of 3"));
}

// Keyboard users see where the focus is on each of the bar's controls: a control looks other
// when it has the focus than when it has not.
TEST_F(FindBarTest, FocusIsVisibleOnEveryControl) {
    open();
    type(QStringLiteral("slug")); // three matches: previous and next are enabled
    FTree.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FTree));
    for (QWidget* control : FBar->tabChain()) {
        SCOPED_TRACE(control->accessibleName().toStdString());
        ASSERT_TRUE(control->isEnabled());
        EXPECT_NE(control->focusPolicy() & Qt::TabFocus, 0);
        FTree.setFocus();
        const QImage without = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        const QImage with = control->grab().toImage();
        EXPECT_NE(with, without);
    }
}

TEST_F(FindBarTest, ControlsHaveNamesForScreenReaders) {
    open();
    EXPECT_EQ(FBar->field()->accessibleName(), QStringLiteral("Find"));
    EXPECT_EQ(FBar->countLabel()->accessibleName(), QStringLiteral("Matches"));
    EXPECT_EQ(FBar->onlyMatchesBox()->text(), QStringLiteral("Only matches"));
    EXPECT_EQ(FBar->onlyMatchesBox()->accessibleName(), QStringLiteral("Only matches"));
    EXPECT_EQ(FBar->pathLabel()->accessibleName(), QStringLiteral("Path"));
    // The bar is found under the tree it searches, after the rows in sight, while it shows.
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&FTree);
    ASSERT_NE(tree, nullptr);
    const int withBar = tree->childCount();
    QAccessibleInterface* last = tree->child(withBar - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->object(), FBar);
    EXPECT_EQ(tree->indexOfChild(last), withBar - 1);
    EXPECT_EQ(last->parent(), tree);
    QTest::keyClick(FBar->field(), Qt::Key_Escape);
    EXPECT_EQ(tree->childCount(), withBar - 1);
    EXPECT_EQ(tree->indexOfChild(last), -1);
}

// Text that starts with '$' is a JSONPath query: its nodes are the matches, in document order and
// once each, whatever order the query gives them; a query that does not compile says where, in
// the count's place, and finds nothing.
TEST_F(FindBarTest, DollarStartsAQuery) {
    const struct {
        const char* name;
        const char* text;
        std::vector<std::uint32_t> matches;
        std::u16string count;
    } cases[] = {
        {"Root", "$", {0}, u"1 of 1"},
        {"Descendants", "$..slug", {4, 7, 10}, u"1 of 3"},
        {"Filter", "$.items[?@.p=='2']", {6}, u"1 of 1"},
        {"DuplicatesOnce", "$.items[2,0,2].slug", {4, 10}, u"1 of 2"},
        {"Nothing", "$.missing", {}, u"No matches"},
        {"NotAQuery", "$.items[", {}, u"at 9: expected a selector before the end of the query"},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FTree.setSelected(FTree.Items().item(0));
        FBar->field()->clear();
        type(QString::fromLatin1(c.text));
        EXPECT_EQ(FBar->matches(), c.matches);
        // Whole in the description; the label shows it whole or, where it does not fit, its
        // start and an ellipsis.
        const QString count = FBar->countLabel()->accessibleDescription();
        EXPECT_EQ(count.size(), static_cast<qsizetype>(c.count.size()));
        EXPECT_EQ(count.toStdU16String(), c.count);
        const QString shown = FBar->countLabel()->text();
        EXPECT_TRUE(shown == count ||
                    (shown.endsWith(QChar(0x2026)) && count.startsWith(shown.chopped(1))))
            << shown.toStdString();
    }
    // A query that does not compile leaves no filter standing either.
    FBar->onlyMatchesBox()->setChecked(true);
    EXPECT_FALSE(FTree.rowFilterOn());
}

// Every match in sight is marked behind its text, the current one stronger, with text that reads
// on either; the marks go with the bar.
TEST_F(FindBarTest, MatchesInSightArePaintedHighlighted) {
    open();
    type(QStringLiteral("usd"));
    ASSERT_EQ(FBar->matches(), (std::vector<std::uint32_t>{4, 10}));
    ASSERT_EQ(currentRow(), 4);
    const auto colourOfRow = [this](const QImage& image, int row) {
        const QRect r = FTree.visualRect(FTree.Items().item(row));
        return image.pixelColor(r.right() - 2, r.center().y());
    };
    const QColor base = FTree.palette().color(QPalette::Base);
    const QColor text = halvo::find::findMarkColours().text;

    QImage image = FTree.viewport()->grab().toImage();
    const QColor current = colourOfRow(image, 4);
    const QColor other = colourOfRow(image, 10);
    EXPECT_NE(current, base);
    EXPECT_NE(other, base);
    EXPECT_NE(current, other);
    EXPECT_NE(current, FTree.palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(colourOfRow(image, 7), base); // "eur"
    EXPECT_EQ(colourOfRow(image, 0), base);
    EXPECT_GE(halvo::test::contrastRatio(text, current), 4.5);
    EXPECT_GE(halvo::test::contrastRatio(text, other), 4.5);
    // The current match reads as stronger: further from the base than the others.
    EXPECT_GT(halvo::test::contrastRatio(current, base), halvo::test::contrastRatio(other, base));

    QTest::keyClick(FBar->field(), Qt::Key_Return); // the current match moves on
    image = FTree.viewport()->grab().toImage();
    EXPECT_EQ(colourOfRow(image, 4), other);
    EXPECT_EQ(colourOfRow(image, 10), current);

    QTest::keyClick(FBar->field(), Qt::Key_Escape);
    image = FTree.viewport()->grab().toImage();
    EXPECT_EQ(colourOfRow(image, 4), base);
    EXPECT_NE(colourOfRow(image, 10), other); // now the selection's colour
}

// Only matches: the matches and their ancestors, counts in the texts still the whole tree's,
// nothing folds meanwhile; off again, the tree is as it was.
TEST_F(FindBarTest, OnlyMatchesShowsMatchesAndAncestorsThenTheTreeAsItWas) {
    const auto shownRows = [this] {
        std::vector<int> rows;
        for (int r = 0; r < FTree.visibleRowCount(); ++r)
            rows.push_back(FTree.visibleNode(r).absoluteIndex());
        return rows;
    };
    const QString itemsText = FTree.Items().text(2);
    FTree.collapse(FTree.Items().item(3)); // [0], which holds a match
    FTree.collapse(FTree.Items().item(6)); // [1], which holds none
    const std::vector<int> before = shownRows();
    ASSERT_EQ(before, (std::vector<int>{0, 1, 2, 3, 6, 9, 10, 11}));

    open();
    FBar->onlyMatchesBox()->setChecked(true);
    EXPECT_EQ(shownRows(), before); // nothing typed: every row
    type(QStringLiteral("usd"));
    EXPECT_EQ(shownRows(), (std::vector<int>{0, 2, 3, 4, 9, 10}));
    EXPECT_TRUE(FTree.rowFilterOn());
    EXPECT_EQ(FTree.Items().text(2), itemsText);
    EXPECT_EQ(currentRow(), 4);
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&FTree);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->tableInterface(), nullptr);
    EXPECT_EQ(view->tableInterface()->rowCount(), 6);

    // The keys of the tree walk the filtered rows; folding does nothing.
    FTree.setFocus();
    const struct {
        Qt::Key key;
        int row;
    } keys[] = {{Qt::Key_Down, 9}, {Qt::Key_Right, 10}, {Qt::Key_Left, 9},
                {Qt::Key_Left, 2}, {Qt::Key_Minus, 2},  {Qt::Key_End, 10}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.row);
        QTest::keyClick(&FTree, k.key);
        EXPECT_EQ(currentRow(), k.row);
    }
    EXPECT_EQ(FTree.visibleRowCount(), 6);

    FBar->onlyMatchesBox()->setChecked(false);
    EXPECT_FALSE(FTree.rowFilterOn());
    EXPECT_EQ(shownRows(), before);
    EXPECT_EQ(currentRow(), 10); // still in sight: kept
    EXPECT_EQ(view->tableInterface()->rowCount(), 8);

    // A current match under a node folded before goes up to it when the filter goes.
    FBar->onlyMatchesBox()->setChecked(true);
    QTest::keyClick(FBar->field(), Qt::Key_Return); // the bar's second match
    EXPECT_EQ(currentRow(), 10);
    QTest::keyClick(FBar->field(), Qt::Key_Return); // wraps to the first
    EXPECT_EQ(currentRow(), 4);
    QTest::keyClick(FBar->field(), Qt::Key_Escape); // the filter goes with the bar
    EXPECT_FALSE(FTree.rowFilterOn());
    EXPECT_EQ(shownRows(), before);
    EXPECT_EQ(currentRow(), 3);
}

// The bar lies under the rows, never over them: the viewport ends where the bar begins, only
// while it shows, and a match scrolled to is in sight above it.
TEST_F(FindBarTest, HostedUnderTheRowsWhileItShows) {
    QString text = QStringLiteral("[");
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("\"n%1\",").arg(i);
    text += QStringLiteral("\"last\"]");
    FDocument.setJsonText(text);
    FTree.LoadJson();
    QCoreApplication::processEvents(); // the vertical scroll bar comes
    const QRect full = FTree.viewport()->geometry();
    open();
    EXPECT_EQ(findBarOf(FTree), FBar); // one bar, made once
    const QRect rows = FTree.viewport()->geometry();
    EXPECT_EQ(rows.top(), full.top());
    EXPECT_EQ(rows.height(), full.height() - FBar->height());
    EXPECT_EQ(FBar->geometry().top(), rows.bottom() + 1);
    EXPECT_EQ(FBar->geometry().left(), rows.left());
    EXPECT_EQ(FBar->width(), rows.width());
    EXPECT_GE(FBar->height(), FBar->sizeHint().height());

    type(QStringLiteral("last"));
    EXPECT_EQ(currentRow(), 201);
    const QRect match = FTree.visualRect(FTree.selected());
    EXPECT_GE(match.top(), 0);
    EXPECT_LE(match.bottom(), FTree.viewport()->height() - 1);

    QTest::keyClick(FBar->field(), Qt::Key_Escape);
    EXPECT_EQ(FTree.viewport()->geometry(), full);
    Q_EMIT FTree.findRequested();
    EXPECT_EQ(findBarOf(FTree), FBar);
    EXPECT_EQ(FTree.viewport()->height(), full.height() - FBar->height());
}

// A new load leaves no matches of the old one behind, and the bar finds the text again.
// Go to path: what Copy path gives for a row, pasted into the bar, is a query whose one match is
// that row, also through names that need brackets and escapes.
TEST_F(FindBarTest, PastedCopyPathGoesToItsRow) {
    FDocument.setJsonText(
        QString::fromUtf8(R"({"a b":{"q\"x":[1,{"\u0644\u06cc":true,"tab\there":[null,"deep"]}]},)"
                          R"("plain":{"_id2":0},"\\":"back"})"));
    FTree.LoadJson();
    open();
    int pasted = 0;
    for (int row = 0; row < FTree.Items().Count(); ++row) {
        FTree.setSelected(FTree.Items().item(row));
        const QString path = FTree.selectedPath();
        SCOPED_TRACE(path.toStdString());
        ASSERT_FALSE(path.isEmpty());
        FBar->field()->clear();
        FTree.setSelected(FTree.Items().item(0));
        QSignalSpy spy(FBar, &TJsonFindBar::matchesChanged);
        FBar->field()->setText(path);
        while (FBar->finding())
            ASSERT_TRUE(spy.wait(5000));
        EXPECT_EQ(FBar->matches(), (std::vector<std::uint32_t>{static_cast<std::uint32_t>(row)}));
        EXPECT_EQ(currentRow(), row);
        ++pasted;
    }
    EXPECT_EQ(pasted, 12);
}

TEST_F(FindBarTest, NewLoadFindsAgain) {
    open();
    type(QStringLiteral("eur"));
    EXPECT_EQ(FBar->matches(), (std::vector<std::uint32_t>{7}));
    QSignalSpy spy(FBar, &TJsonFindBar::matchesChanged);
    FDocument.setJsonText(QStringLiteral(R"(["eur","x","EUR"])"));
    FTree.LoadJson();
    while (FBar->finding() || FBar->matches() == std::vector<std::uint32_t>{7})
        ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(FBar->matches(), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(FBar->countLabel()->text(), QStringLiteral("1 of 2"));
}

// What a tooltip shows a reader, whatever markup carries it.
QString shownToolTip(const QWidget& w) {
    return QTextDocumentFragment::fromHtml(w.toolTip()).toPlainText();
}

// A long message never squeezes the field: it keeps 40% of the bar at least, and the message is
// cut to the room it has, whole in its tooltip and description.
TEST_F(FindBarTest, LongErrorIsElidedAndTheFieldKeepsItsWidth) {
    open();
    type(QStringLiteral("$.items["));
    const std::u16string message = u"at 9: expected a selector before the end of the query";
    const QLabel& count = *FBar->countLabel();
    EXPECT_GE(FBar->field()->width() * 100, FBar->contentsRect().width() * 40);
    EXPECT_TRUE(FBar->geometry().contains(FBar->mapToParent(count.geometry().topRight())));
    const QString shown = count.text();
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(count.fontMetrics().horizontalAdvance(shown), count.width());
    EXPECT_EQ(count.accessibleDescription().toStdU16String(), message);
    EXPECT_EQ(shownToolTip(count).toStdU16String(), message);
    EXPECT_EQ(FBar->countFullText().toStdU16String(), message);
    // As wide as it needs, the label shows it whole again.
    FTree.resize(1400, 320);
    QCoreApplication::processEvents();
    EXPECT_EQ(count.text().toStdU16String(), message);
    EXPECT_GE(FBar->field()->width() * 100, FBar->contentsRect().width() * 40);
}

// A member name is text from the network: the Path label's tooltip shows it as written, never as
// markup, and a bidirectional control as a mark; Copy path keeps the exact characters.
TEST_F(FindBarTest, PathShowsMemberNamesAsPlainTextWithControlsMarked) {
    FDocument.setJsonText(QString::fromUtf16(u"{\"<h1>big</h1>\":{\"a\u202Eb\":1}}"));
    FTree.LoadJson();
    open();
    FTree.setSelected(FTree.Items().item(2));
    const std::u16string exact = u"$[\"<h1>big</h1>\"][\"a\u202Eb\"]";
    const std::u16string marked = u"$[\"<h1>big</h1>\"][\"a\u27E8RLO\u27E9b\"]";
    EXPECT_EQ(FTree.selectedPath().toStdU16String(), exact);
    const QLabel& path = *FBar->pathLabel();
    EXPECT_EQ(shownToolTip(path).toStdU16String(), marked);
    EXPECT_EQ(path.accessibleDescription().toStdU16String(), marked);
    EXPECT_FALSE(path.text().contains(QChar(0x202E)));
    EXPECT_TRUE(path.text().contains(QStringLiteral("<h1>")));
}

// Turning Only matches off, or Escape while it is on, brings every row back with the current
// match still current and in sight, not scrolled back to the top.
TEST_F(FindBarTest, CurrentMatchStaysInSightWhenTheFilterGoes) {
    QString text = QStringLiteral("[");
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("\"n%1\",").arg(i);
    text += QStringLiteral("\"target\",\"n\"]");
    const struct {
        const char* name;
        bool escape;
    } cases[] = {{"UntickOnlyMatches", false}, {"EscapeWhileOn", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FDocument.setJsonText(text);
        FTree.LoadJson();
        QCoreApplication::processEvents();
        open();
        FBar->field()->clear();
        FBar->onlyMatchesBox()->setChecked(true);
        type(QStringLiteral("target"));
        ASSERT_EQ(currentRow(), 301);
        ASSERT_TRUE(FTree.rowFilterOn());
        if (c.escape)
            QTest::keyClick(FBar->field(), Qt::Key_Escape);
        else
            QTest::keyClick(FBar->onlyMatchesBox(), Qt::Key_Space);
        ASSERT_FALSE(FTree.rowFilterOn());
        QCoreApplication::processEvents();
        EXPECT_EQ(currentRow(), 301);
        const QRect row = FTree.visualRect(FTree.selected());
        EXPECT_GT(FTree.verticalScrollBar()->value(), 0);
        EXPECT_GE(row.top(), 0);
        EXPECT_LE(row.bottom(), FTree.viewport()->height() - 1);
        FBar->onlyMatchesBox()->setChecked(false);
    }
}

// Subjects on which (a|a)*b backtracks just within ICU's limit for each: a find over them runs
// for well over a minute unless it is stopped.
QString slowSubjects() {
    QString text = QStringLiteral("[");
    for (int i = 0; i < 1000; ++i)
        text += (i ? QStringLiteral(",\"") : QStringLiteral("\"")) + QString(21, u'a') +
                QStringLiteral("\"");
    return text + QStringLiteral("]");
}

const QString kSlowQuery = QStringLiteral("$[?match(@, '(a|a)*b')]");

// Waits (generously) for the runner's thread to be idle; asserts that it got there, not how fast.
bool runnerIdleWithin(const TJsonFindBar& bar, std::chrono::seconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (bar.runnerBusy() && std::chrono::steady_clock::now() < until)
        QTest::qWait(5);
    return !bar.runnerBusy();
}

// A new key, clearing the field and Escape each stop the find that runs, however long it would
// take: the runner's thread is idle again.
TEST_F(FindBarTest, RunawayQueryStopsAtTheUsersWord) {
    FDocument.setJsonText(slowSubjects());
    FTree.LoadJson();
    const struct {
        const char* name;
        void (*act)(TJsonFindBar& bar);
        bool shown;
    } cases[] = {
        {"NewKey", [](TJsonFindBar& bar) { QTest::keyClick(bar.field(), Qt::Key_X); }, true},
        {"ClearedField",
         [](TJsonFindBar& bar) {
             QTest::keyClick(bar.field(), Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(bar.field(), Qt::Key_Backspace);
         },
         true},
        {"Escape", [](TJsonFindBar& bar) { QTest::keyClick(bar.field(), Qt::Key_Escape); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        FBar->field()->clear();
        FBar->field()->setText(kSlowQuery);
        ASSERT_TRUE(FBar->runnerBusy());
        QTest::qWait(50); // the find is under way, inside a match
        ASSERT_TRUE(FBar->runnerBusy());
        c.act(*FBar);
        EXPECT_TRUE(runnerIdleWithin(*FBar, std::chrono::seconds(5)));
        EXPECT_EQ(FBar->isVisible(), c.shown);
        QTest::qWait(20);
        EXPECT_TRUE(FBar->matches().empty());
    }
}

// The view (with its bar) destroyed while a query runs stops the find and joins its thread:
// once the destruction returns, the find holds no share of the model any more.
TEST(FindBarLifetime, DestroyingTheViewWhileAQueryRunsJoinsTheWorker) {
    auto document = std::make_unique<TJSONDocument>();
    document->setJsonText(slowSubjects());
    auto tree = std::make_unique<TJSONTreeView>();
    tree->resize(480, 320);
    tree->setJSONDocument(document.get());
    halvo::find::attachFindBar(*tree);
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    Q_EMIT tree->findRequested();
    TJsonFindBar* bar = findBarOf(*tree);
    ASSERT_NE(bar, nullptr);
    const long shares = document->sharedRootValue().use_count();
    bar->field()->setText(kSlowQuery);
    QTest::qWait(50);
    ASSERT_TRUE(bar->runnerBusy());
    ASSERT_EQ(document->sharedRootValue().use_count(), shares + 1); // the running find's
    tree.reset();
    // The document's and the one asked for here: no thread holds one any more.
    EXPECT_EQ(document->sharedRootValue().use_count(), 2);
}

// What a screen reader is told of the field, as Qt's bridge is handed it: the event's kind and
// the field's description at that moment.
struct TToldEvent {
    QAccessible::Event type;
    QObject* object;
    QString description;
};

std::vector<TToldEvent>& toldEvents() {
    static std::vector<TToldEvent> events;
    return events;
}

void recordTold(QAccessibleEvent* event) {
    QAccessibleInterface* iface = event->accessibleInterface();
    if (iface)
        toldEvents().push_back(
            {event->type(), iface->object(), iface->text(QAccessible::Description)});
}

// As a screen reader on the bus makes it: QAccessible::setActive tells only Qt's observers, and
// the bar asks QAccessible::isActive, the platform's own state.
void setAssistiveTechnologyActive(bool active) {
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(active);
}

class FindBarToldTest : public FindBarTest {
protected:
    void SetUp() override {
        FindBarTest::SetUp();
        FTree.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FTree));
        setAssistiveTechnologyActive(true);
        FPreviousHandler = QAccessible::installUpdateHandler(recordTold);
        toldEvents().clear();
    }
    void TearDown() override {
        QAccessible::installUpdateHandler(FPreviousHandler);
        setAssistiveTechnologyActive(false);
        toldEvents().clear();
    }

    // The field's descriptions told, in order.
    std::vector<QString> toldOfField() const {
        std::vector<QString> told;
        for (const TToldEvent& e : toldEvents())
            if (e.type == QAccessible::DescriptionChanged && e.object == FBar->field())
                told.push_back(e.description);
        return told;
    }

    static void expectText(const QString& text, const std::u16string& expected) {
        EXPECT_EQ(text.size(), static_cast<qsizetype>(expected.size()));
        EXPECT_EQ(text.toStdU16String(), expected);
    }

    QAccessible::UpdateHandler FPreviousHandler = nullptr;
};

// The count, the current row and its path are told once, a moment after the last key, not on
// every key; what is told stays the field's description, read with the field.
TEST_F(FindBarToldTest, CountIsToldOnceTypingStops) {
    const struct {
        const char* name;
        const char* typed;
        std::u16string told;
    } cases[] = {
        {"Matches", "usd", u"1 of 2, slug : \"usd\", $.items[0].slug"},
        {"None", "gbp", u"No matches"},
        {"BadQuery", "$.items[", u"at 9: expected a selector before the end of the query"},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FTree.setSelected(FTree.Items().item(0));
        FBar->field()->clear();
        toldEvents().clear();
        type(QString::fromLatin1(c.typed));
        // The find is done, typing stopped just now: nothing told yet.
        EXPECT_TRUE(toldOfField().empty());
        QTRY_COMPARE_WITH_TIMEOUT(toldOfField().size(), std::size_t(1),
                                  TJsonFindBar::kAnnounceDelayMs * 10);
        expectText(toldOfField()[0], c.told);
        expectText(FBar->field()->accessibleDescription(), c.told);
    }
}

// Ticking "Only changes" tells the count of the changes, with the box, as the count of the
// matches is told with the field.
TEST_F(FindBarToldTest, OnlyChangesTellsTheCountOfTheChanges) {
    halvo::jsonview::TRowChanges changes;
    changes.changes = std::make_shared<const halvo::json::TJSONChanges>(halvo::json::compareReplies(
        R"({"total":2,"items":[{"slug":"usd","p":"1"},{"slug":"USDT","p":"4"}]})",
        *FDocument.RootValue()));
    FTree.setRowChanges(changes);
    open();
    QCheckBox* box = FBar->onlyChangesBox();
    box->setFocus();
    toldEvents().clear();
    QTest::keyClick(box, Qt::Key_Space);
    ASSERT_TRUE(box->isChecked());
    std::vector<QString> told;
    for (const TToldEvent& e : toldEvents())
        if (e.type == QAccessible::DescriptionChanged && e.object == box)
            told.push_back(e.description);
    ASSERT_EQ(told.size(), std::size_t(1));
    expectText(told[0], u"2 changed, 1 added, 0 removed since the previous reply");
    // total, [1] eur added with its members, [2] USDT's p changed, and the rows that hold them.
    std::vector<int> shown;
    for (int r = 0; r < FTree.visibleRowCount(); ++r)
        shown.push_back(FTree.visibleNode(r).absoluteIndex());
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 6, 7, 8, 9, 11}));
}

// Enter and F3 tell the new current match at once.
TEST_F(FindBarToldTest, NextAndPreviousTellTheNewCurrentRowAtOnce) {
    open();
    type(QStringLiteral("usd"));
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::u16string told;
    } steps[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, u"2 of 2, slug : \"USDT\", $.items[2].slug"},
        {"ShiftF3", Qt::Key_F3, Qt::ShiftModifier, u"1 of 2, slug : \"usd\", $.items[0].slug"},
        {"F3", Qt::Key_F3, Qt::NoModifier, u"2 of 2, slug : \"USDT\", $.items[2].slug"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        toldEvents().clear();
        QTest::keyClick(FBar->field(), step.key, step.modifiers);
        ASSERT_EQ(toldOfField().size(), std::size_t(1));
        expectText(toldOfField()[0], step.told);
    }
    // The count a moment after typing is not told again once a key has told it.
    toldEvents().clear();
    QTest::qWait(TJsonFindBar::kAnnounceDelayMs * 2);
    EXPECT_TRUE(toldOfField().empty());
}

// The field is announced before it tells of its selection and caret: Orca took the caret for a
// move into the field and then said nothing of the field itself.
TEST_F(FindBarToldTest, OpeningAnnouncesTheFieldBeforeItsCaret) {
    open();
    type(QStringLiteral("usd"));
    FTree.setFocus();
    toldEvents().clear();
    open();
    ASSERT_TRUE(FBar->field()->hasFocus());
    long long focus = -1;
    long long caret = -1;
    for (std::size_t i = 0; i < toldEvents().size(); ++i) {
        const TToldEvent& e = toldEvents()[i];
        if (e.object != FBar->field())
            continue;
        if (e.type == QAccessible::Focus && focus < 0)
            focus = static_cast<long long>(i);
        if ((e.type == QAccessible::TextCaretMoved ||
             e.type == QAccessible::TextSelectionChanged) &&
            caret < 0)
            caret = static_cast<long long>(i);
    }
    ASSERT_GE(focus, 0);
    ASSERT_GE(caret, 0); // the text is selected again
    EXPECT_LT(focus, caret);
    EXPECT_EQ(FBar->field()->selectedText(), QStringLiteral("usd"));
}

TEST_F(FindBarTest, ClearButtonHasAName) {
    open();
    type(QStringLiteral("usd"));
    const QList<QToolButton*> buttons = FBar->field()->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 1);
    const std::u16string clear = u"Clear";
    EXPECT_EQ(buttons[0]->accessibleName().size(), static_cast<qsizetype>(clear.size()));
    EXPECT_EQ(buttons[0]->accessibleName().toStdU16String(), clear);
}

} // namespace
