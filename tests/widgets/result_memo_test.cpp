#include "halvo/widgets/result_memo.h"

#include "halvo/jsonview/jsontreeview.h"

#include <QAccessible>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace halvo::widgets {
namespace {

TEST(ResultMemoTest, EachAddStartsALineAndBreaksInsideStartMore) {
    TResultMemo memo;
    EXPECT_TRUE(memo.lines().isEmpty());
    memo.add(QStringLiteral("heading"));
    memo.add(QStringLiteral("Error on request: Socket Error # 10061\r\nConnection refused. [ 0 ]"));
    memo.add(QStringLiteral("a\nb\rc"));
    memo.add(QString());
    EXPECT_EQ(memo.lines(),
              (QStringList{QStringLiteral("heading"),
                           QStringLiteral("Error on request: Socket Error # 10061"),
                           QStringLiteral("Connection refused. [ 0 ]"), QStringLiteral("a"),
                           QStringLiteral("b"), QStringLiteral("c"), QString()}));
    memo.Clear();
    EXPECT_TRUE(memo.lines().isEmpty());
}

// With the focus the memo shows a frame two pixels wide in the highlight colour along every
// edge of its text area; without it, the text area's own background.
TEST(ResultMemoTest, FocusShowsAFrameInTheHighlightColour) {
    QWidget window;
    window.resize(320, 200);
    auto* memo = new TResultMemo(&window);
    memo->setGeometry(10, 10, 240, 120);
    auto* other = new QLineEdit(&window);
    other->setGeometry(10, 150, 100, 20);
    memo->add(QStringLiteral("a line of the reply"));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QColor highlight = memo->palette().color(QPalette::Active, QPalette::Highlight);
    const QColor base = memo->palette().color(QPalette::Active, QPalette::Base);
    ASSERT_NE(highlight, base);
    for (const bool focused : {true, false, true}) {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        (focused ? static_cast<QWidget*>(memo) : other)->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(memo->hasFocus(), focused);
        QCoreApplication::processEvents();
        const QImage image = memo->grab().toImage();
        const QRect area(memo->viewport()->mapTo(memo, QPoint(0, 0)), memo->viewport()->size());
        const int mid = area.top() + area.height() / 2;
        const int centre = area.left() + area.width() / 2;
        const struct {
            const char* edge;
            QPoint outermost; // the text area's outermost pixel on this edge
            QPoint inward;
        } edges[] = {
            {"left", {area.left(), mid}, {1, 0}},
            {"right", {area.right(), mid}, {-1, 0}},
            {"top", {centre, area.top()}, {0, 1}},
            {"bottom", {centre, area.bottom()}, {0, -1}},
        };
        for (const auto& e : edges) {
            SCOPED_TRACE(e.edge);
            for (int depth = 0; depth < 2; ++depth)
                EXPECT_EQ(image.pixelColor(e.outermost + depth * e.inward),
                          focused ? highlight : base)
                    << "depth " << depth;
            // Just inside the frame the text area's background is untouched.
            EXPECT_EQ(image.pixelColor(e.outermost + 2 * e.inward), base);
        }
    }
}

TEST(ResultMemoTest, WrapsAndShowsNoScrollBars) {
    TResultMemo memo;
    EXPECT_EQ(memo.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(memo.isReadOnly());
}

} // namespace
} // namespace halvo::widgets

namespace halvo::widgets {
namespace {

// A long line is shown as several display blocks; everything that reads the memo back sees the
// line whole, also where a block boundary falls next to a surrogate pair or a combining mark.
TEST(ResultMemoTest, LongLinesComeBackWhole) {
    QString longLine;
    for (int i = 0; longLine.size() < 3 * TResultMemo::kDisplayBlock + 100; ++i)
        longLine += QStringLiteral("{\"slug\":\"usd\",\"p\":\"%1\"},").arg(i);
    QString noSeparators = QString(TResultMemo::kDisplayBlock - 1, QLatin1Char('a')) +
                           QString::fromUtf16(u"\U0001F600") + QString(20, QLatin1Char('b')) +
                           QString(TResultMemo::kDisplayBlock - 22, QLatin1Char('c')) +
                           QString::fromUtf16(u"e\u0301") + QString(50, QLatin1Char('d'));
    TResultMemo memo;
    memo.add(QStringLiteral("first"));
    memo.add(longLine + QStringLiteral("\r\n") + noSeparators);
    memo.add(QStringLiteral("last"));

    memo.layOut();
    EXPECT_GT(memo.document()->blockCount(), 6);
    EXPECT_EQ(memo.lines(), (QStringList{QStringLiteral("first"), longLine, noSeparators,
                                         QStringLiteral("last")}));
    for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next()) {
        EXPECT_LE(block.length() - 1, TResultMemo::kDisplayBlock);
        if (!block.text().isEmpty()) {
            EXPECT_FALSE(block.text().front().isLowSurrogate());
            EXPECT_NE(block.text().front().category(), QChar::Mark_NonSpacing);
        }
    }

    memo.selectAll();
    memo.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), memo.lines().join(QLatin1Char('\n')));

    // A selection from inside the first line to the end copies just that stretch.
    QTextCursor cursor = memo.textCursor();
    cursor.setPosition(3);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    memo.setTextCursor(cursor);
    memo.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), memo.text().mid(3));
}

// Only CR, LF and CR LF start a line. Separators that the text document would otherwise take
// for the end of a block stay characters in what is read back and copied.
TEST(ResultMemoTest, UnicodeSeparatorsStayCharacters) {
    const struct {
        const char* name;
        char16_t unit;
    } cases[] = {
        {"ParagraphSeparator", 0x2029}, {"LineSeparator", 0x2028}, {"NextLine", 0x0085},
        {"FormFeed", 0x000C},           {"VerticalTab", 0x000B},   {"ObjectReplacement", 0xFFFC},
        {"FrameStart", 0xFDD0},         {"FrameEnd", 0xFDD1},      {"NoBreakSpace", 0x00A0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QChar unit(c.unit);
        const QString line = QStringLiteral("{\"a\":\"x") + unit + QStringLiteral("y\"}");
        const QString edges = QString(unit) + QStringLiteral("mid") + unit + unit;
        TResultMemo memo;
        memo.add(QStringLiteral("first"));
        memo.add(line + QStringLiteral("\r\n") + edges);
        memo.layOut();
        const QStringList expected = {QStringLiteral("first"), line, edges};
        EXPECT_EQ(memo.lines(), expected);
        EXPECT_EQ(memo.text(), expected.join(QLatin1Char('\n')));

        memo.selectAll();
        memo.copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), expected.join(QLatin1Char('\n')));
    }
}

// An added text waits outside the document until the memo is seen, used or read; every way in
// brings it there first, in the order added.
TEST(ResultMemoTest, AddedTextReachesTheDocumentWhenTheMemoIsSeenOrUsed) {
    const struct {
        const char* name;
        void (*use)(TResultMemo&);
    } ways[] = {
        {"Painted", [](TResultMemo& memo) { memo.grab(); }},
        {"Focused",
         [](TResultMemo& memo) {
             memo.activateWindow();
             memo.setFocus(Qt::TabFocusReason);
             QCoreApplication::processEvents();
         }},
        {"KeyPressed", [](TResultMemo& memo) { QTest::keyClick(&memo, Qt::Key_End); }},
        {"Clicked", [](TResultMemo& memo) { QTest::mouseClick(memo.viewport(), Qt::LeftButton); }},
        {"Read", [](TResultMemo& memo) { (void)memo.text(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        TResultMemo memo;
        memo.resize(200, 100);
        memo.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
        memo.Clear();
        memo.add(QStringLiteral("heading"));
        memo.add(QStringLiteral("a\r\nb"));
        EXPECT_TRUE(memo.document()->isEmpty());
        way.use(memo);
        EXPECT_EQ(memo.document()->toPlainText(), QStringLiteral("heading\na\nb"));
        memo.add(QStringLiteral("c"));
        EXPECT_EQ(memo.lines(), (QStringList{QStringLiteral("heading"), QStringLiteral("a"),
                                             QStringLiteral("b"), QStringLiteral("c")}));
    }
}

// Under a tree view that covers it the memo is not painted, so a reply added there is not laid
// out until the tree goes.
TEST(ResultMemoTest, MemoUnderTheTreeIsNotLaidOut) {
    QWidget window;
    window.resize(300, 200);
    auto* memo = new TResultMemo(&window);
    memo->setGeometry(10, 10, 200, 150);
    auto* tree = new TJSONTreeView(&window);
    tree->setGeometry(10, 10, 200, 150);
    tree->raise();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    memo->add(QStringLiteral("reply"));
    memo->addUtf8(std::make_shared<const std::string>("bytes"));
    window.repaint();
    QCoreApplication::processEvents();
    EXPECT_TRUE(memo->document()->isEmpty());
    tree->hide();
    window.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(memo->document()->toPlainText(), QStringLiteral("reply\nbytes"));
}

// A reply added as UTF-8 becomes text only when the memo is laid out, and then exactly its
// characters: a leading U+FEFF or U+FFFE stays, an ill-formed byte reads as U+FFFD.
TEST(ResultMemoTest, Utf8TextBecomesItsCharacters) {
    const struct {
        const char* name;
        std::string utf8;
        QString prefix;
        std::u16string line; // the line it makes
    } cases[] = {
        {"Persian", "{\"t\":\"\xD8\xB3\xD9\x84\"}", QString(), u"{\"t\":\"\u0633\u0644\"}"},
        {"ByteOrderMark", "\xEF\xBB\xBF{}", QString(), u"\uFEFF{}"},
        {"ReversedByteOrderMark", "\xEF\xBF\xBEx", QString(), u"\uFFFEx"},
        {"IllFormedByte",
         "a\xC0"
         "b",
         QString(), u"a\uFFFDb"},
        {"WithPrefix", "\xEF\xBB\xBF<html>", QStringLiteral("Format: "), u"Format: \uFEFF<html>"},
        {"Empty", "", QString(), u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TResultMemo memo;
        memo.addUtf8(std::make_shared<const std::string>(c.utf8), c.prefix);
        const QStringList lines = memo.lines();
        ASSERT_EQ(lines.size(), 1);
        const std::u16string_view line(reinterpret_cast<const char16_t*>(lines[0].utf16()),
                                       static_cast<std::size_t>(lines[0].size()));
        EXPECT_EQ(line, c.line);
    }
    TResultMemo memo;
    memo.add(QStringLiteral("heading"));
    memo.addUtf8(std::make_shared<const std::string>("a\r\nb"));
    EXPECT_EQ(memo.lines(),
              (QStringList{QStringLiteral("heading"), QStringLiteral("a"), QStringLiteral("b")}));
}

// A screen reader reads the memo's text through its accessible interface, at any time and
// whether the memo lies under the tree or not: what it gets is the whole reply, also when the
// reply came before the screen reader did.
TEST(ResultMemoTest, AssistiveTechnologyReadsTheWholeTextUnseen) {
    QWidget window;
    window.resize(300, 200);
    auto* memo = new TResultMemo(&window);
    memo->setGeometry(10, 10, 200, 150);
    auto* tree = new TJSONTreeView(&window);
    tree->setGeometry(10, 10, 200, 150);
    tree->raise();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString longLine(3 * TResultMemo::kDisplayBlock + 17, QLatin1Char('x'));
    memo->add(QStringLiteral("heading"));
    memo->add(QStringLiteral("{\"a\":1}"));

    auto readByAssistiveTechnology = [memo] {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(memo);
        EXPECT_NE(iface, nullptr);
        QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
        EXPECT_NE(text, nullptr);
        if (!text)
            return QString();
        // Display blocks come through as paragraph ends; only whole lines matter here.
        QString read = text->text(0, text->characterCount());
        read.replace(QChar(0x2029), QLatin1Char('\n'));
        return read;
    };

    QAccessible::setActive(true);
    EXPECT_EQ(readByAssistiveTechnology(), QStringLiteral("heading\n{\"a\":1}"));
    memo->add(longLine);
    const QString read = readByAssistiveTechnology();
    EXPECT_TRUE(read.startsWith(QStringLiteral("heading\n{\"a\":1}\n")));
    QString joined = read.mid(16);
    joined.remove(QLatin1Char('\n'));
    EXPECT_EQ(joined, longLine);
    QAccessible::setActive(false);

    // Without assistive technology the memo under the tree stays unlaid-out.
    memo->Clear();
    memo->add(QStringLiteral("reply"));
    EXPECT_TRUE(memo->document()->isEmpty());
}

TEST(ResultMemoTest, AddedTextIsNotUndoneByTheUser) {
    TResultMemo memo;
    memo.add(QStringLiteral("reply"));
    memo.layOut();
    EXPECT_FALSE(memo.document()->isUndoAvailable());
    memo.undo();
    EXPECT_EQ(memo.lines(), QStringList{QStringLiteral("reply")});
}

} // namespace
} // namespace halvo::widgets
