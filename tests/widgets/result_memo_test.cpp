#include "halvo/widgets/result_memo.h"

#include "halvo/jsonview/jsontreeview.h"

#include <QAccessible>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QWheelEvent>
#include <QtGui/private/qguiapplication_p.h>
#include <gtest/gtest.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

namespace halvo::widgets {
namespace {

// The resident memory of the process, in bytes.
qint64 residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    return 0;
}

// The memo as the window shows it: its place and size there, shown and exposed.
class ShownMemo : public ::testing::Test {
protected:
    void SetUp() override {
        FMemo.resize(481, 313);
        FMemo.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FMemo));
    }
    // The text of the display row at the top of the text area.
    QString rowInSight() { return FMemo.cursorForPosition(QPoint(4, 4)).block().text(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1) {
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(&FMemo, key, modifiers);
            QCoreApplication::processEvents();
        }
    }
    TResultMemo FMemo;
};

// n lines "line 0", "line 1", ... joined by LF.
std::string numberedLines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            text += '\n';
        text += "line " + std::to_string(i);
    }
    return text;
}

// However long the text and however many its lines, the document holds a bounded number of
// blocks and memory grows by far less than the text; the lines still come back exactly.
TEST_F(ShownMemo, BigTextsAreShownWithABoundedDocument) {
    const struct {
        const char* name;
        std::string line; // the text is this line ...
        const char* lineBreak;
        std::size_t lines; // ... so many times
    } cases[] = {
        // 200 MB of spaces, tabs and CR LF: lines of 98 bytes.
        {"WhitespaceOnly", std::string(48 * 2, ' ').replace(1, 1, "\t"), "\r\n", 2'040'817},
        // 20 MB of lines of 10 bytes with their LF.
        {"TenByteLines", "123456789", "\n", 2'000'000},
        // One line of 300 MB.
        {"OneLongLine", std::string(1000, 'x').replace(499, 1, " "), "", 300'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = std::make_shared<std::string>();
        const bool oneLine = *c.lineBreak == '\0';
        reply->reserve((c.line.size() + 2) * c.lines);
        for (std::size_t i = 0; i < c.lines; ++i) {
            if (i > 0)
                reply->append(c.lineBreak);
            reply->append(c.line);
        }
        FMemo.Clear();
        const qint64 before = residentBytes();
        FMemo.addUtf8(reply);
        (void)FMemo.grab();
        key(Qt::Key_Home, Qt::ControlModifier);
        (void)FMemo.grab();
        key(Qt::Key_PageDown, Qt::NoModifier, 3);
        key(Qt::Key_End, Qt::ControlModifier);
        (void)FMemo.grab();
        EXPECT_LE(FMemo.document()->blockCount(), TResultMemo::kWindowRows);
        const qint64 growth = residentBytes() - before;
        EXPECT_LT(growth, qint64{300} << 20) << "grew by " << (growth >> 20) << " MB";

        const QString line = QString::fromLatin1(c.line);
        const QStringList lines = FMemo.lines();
        if (oneLine) {
            ASSERT_EQ(lines.size(), 1);
            EXPECT_EQ(lines[0].size(), static_cast<qsizetype>(reply->size()));
            EXPECT_EQ(lines[0].count(QLatin1Char('x')), 999 * static_cast<qsizetype>(c.lines));
            EXPECT_TRUE(lines[0].startsWith(line));
            EXPECT_TRUE(lines[0].endsWith(line));
            EXPECT_GT(FMemo.rowCount(),
                      static_cast<qsizetype>(reply->size()) / TResultMemo::kDisplayBlock);
        } else {
            ASSERT_EQ(lines.size(), static_cast<qsizetype>(c.lines));
            qsizetype unlike = 0;
            for (const QString& l : lines)
                unlike += l != line;
            EXPECT_EQ(unlike, 0);
        }
    }
}

// Ctrl+A and Ctrl+C copy the whole text, not what the document holds; a selection made with
// the keyboard that reaches past the document's rows copies exactly what it covers.
TEST_F(ShownMemo, CopiesTheWholeTextAndSelectionsBeyondTheDocument) {
    const std::string reply = numberedLines(20'000);
    FMemo.add(QStringLiteral("heading"));
    FMemo.addUtf8(std::make_shared<const std::string>(reply));
    const QString expected = QStringLiteral("heading\n") + QString::fromLatin1(reply);
    FMemo.setFocus();
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);

    const struct {
        const char* name;
        Qt::Key start;
        Qt::Key select;
        int presses;
        qsizetype from; // where the copied text starts in expected, -1: ends at expected's end
    } selections[] = {
        {"DownFromTheStart", Qt::Key_Home, Qt::Key_PageDown, 40, 0},
        {"UpFromTheEnd", Qt::Key_End, Qt::Key_PageUp, 40, -1},
    };
    for (const auto& s : selections) {
        SCOPED_TRACE(s.name);
        key(s.start, Qt::ControlModifier);
        key(s.select, Qt::ShiftModifier, s.presses);
        key(Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        EXPECT_GT(copied.count(QLatin1Char('\n')), TResultMemo::kWindowRows);
        EXPECT_TRUE(s.from == 0 ? expected.startsWith(copied) : expected.endsWith(copied));
        EXPECT_LE(FMemo.document()->blockCount(), TResultMemo::kWindowRows);
    }
    // Shift+Ctrl+End from the start selects everything there is.
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

// The keyboard moves through all of the text: what is in sight follows PageDown, Ctrl+End and
// Ctrl+Home, and the wheel.
TEST_F(ShownMemo, KeysAndTheWheelMoveThroughTheWholeText) {
    FMemo.addUtf8(std::make_shared<const std::string>(numberedLines(5000)));
    FMemo.setFocus();
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(rowInSight(), QStringLiteral("line 0"));
    key(Qt::Key_PageDown, Qt::NoModifier, 60);
    const int down = rowInSight().mid(5).toInt();
    EXPECT_GT(down, 3 * TResultMemo::kWindowRows);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(FMemo.textCursor().block().text(), QStringLiteral("line 4999"));
    key(Qt::Key_Up, Qt::NoModifier, 400);
    EXPECT_EQ(FMemo.textCursor().block().text(), QStringLiteral("line 4599"));
    key(Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 150; ++i) {
        QWheelEvent wheel(QPointF(100, 100), FMemo.viewport()->mapToGlobal(QPointF(100, 100)),
                          QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(FMemo.viewport(), &wheel);
        QCoreApplication::processEvents();
    }
    EXPECT_GT(rowInSight().mid(5).toInt(), 2 * TResultMemo::kWindowRows);
    EXPECT_LE(FMemo.document()->blockCount(), TResultMemo::kWindowRows);
}

// What the user types stays when the rows it went into leave the document; typing over a
// selection of everything replaces the whole text.
TEST_F(ShownMemo, TypedTextStaysWhenTheWindowMovesOn) {
    const std::string reply = numberedLines(5000);
    FMemo.addUtf8(std::make_shared<const std::string>(reply), QStringLiteral("Format: "));
    FMemo.setFocus();
    key(Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(&FMemo, QStringLiteral("A"));
    key(Qt::Key_Return);
    key(Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&FMemo, QStringLiteral("Z"));
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_Down, Qt::NoModifier, 2500);
    key(Qt::Key_Delete);
    QStringList expected = QString::fromLatin1(reply).split(QLatin1Char('\n'));
    expected.front().prepend(QStringLiteral("Format: "));
    expected.prepend(QStringLiteral("A"));
    expected.back().append(QLatin1Char('Z'));
    expected[2500].remove(0, 1);
    EXPECT_EQ(FMemo.lines(), expected);

    key(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&FMemo, QStringLiteral("new"));
    EXPECT_EQ(FMemo.lines(), QStringList{QStringLiteral("new")});
}

// Assistive technology reads the text by ranges, lines and characters, over all of it, and
// finds the caret and the selection where lines() would put them.
TEST_F(ShownMemo, AccessibleTextCoversTheWholeText) {
    const std::string reply = numberedLines(5000) + "\n\xF0\x9F\x98\x80 end";
    FMemo.addUtf8(std::make_shared<const std::string>(reply));
    const QString expected = QString::fromUtf8(reply.data(), static_cast<qsizetype>(reply.size()));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&FMemo);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    QAccessibleTextInterface* text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), expected.size());
    EXPECT_EQ(text->text(0, text->characterCount()), expected);
    const int at = static_cast<int>(expected.indexOf(QStringLiteral("line 3000")));
    EXPECT_EQ(text->text(at, at + 9), QStringLiteral("line 3000"));

    const struct {
        const char* name;
        QAccessible::TextBoundaryType type;
        int offset;
        QString at, before, after;
    } cases[] = {
        {"Line", QAccessible::LineBoundary, at + 2, QStringLiteral("line 3000\n"),
         QStringLiteral("line 2999\n"), QStringLiteral("line 3001\n")},
        {"Word", QAccessible::WordBoundary, at + 6, QStringLiteral("3000"), QStringLiteral(" "),
         QStringLiteral("\n")},
        {"Char", QAccessible::CharBoundary, at + 5, QStringLiteral("3"), QStringLiteral(" "),
         QStringLiteral("0")},
        {"SurrogatePair", QAccessible::CharBoundary, static_cast<int>(expected.size()) - 5,
         QString::fromUtf16(u"\U0001F600"), QStringLiteral("\n"), QStringLiteral(" ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int start = -2, end = -2;
        EXPECT_EQ(text->textAtOffset(c.offset, c.type, &start, &end), c.at);
        EXPECT_EQ(expected.mid(start, end - start), c.at);
        EXPECT_EQ(text->textBeforeOffset(c.offset, c.type, &start, &end), c.before);
        EXPECT_EQ(text->textAfterOffset(c.offset, c.type, &start, &end), c.after);
    }
    // Read unseen, nothing went into the document.
    EXPECT_TRUE(FMemo.document()->isEmpty());

    FMemo.setFocus();
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(text->cursorPosition(), expected.size());
    key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(text->selectionCount(), 1);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, expected.size());
    text->setSelection(0, at, at + 9);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("line 3000"));
}

} // namespace
} // namespace halvo::widgets

namespace halvo::widgets {
namespace {

// Whether a pixel of the text area is drawn in about the given colour.
bool painted(const QImage& image, const QRect& area, const QColor& colour) {
    for (int y = area.top() + 4; y < area.bottom() - 4; ++y)
        for (int x = area.left() + 4; x < area.right() - 4; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <=
                24)
                return true;
        }
    return false;
}

// An earlier call's text is drawn in the disabled text colour, with a tooltip and an accessible
// description that say so; the focus frame stays, and a
// palette the form set, before or meanwhile, is what the memo returns to.
TEST(ResultMemoTest, EarlierTextIsGreyAndSaysWhoseItIs) {
    QWidget window;
    window.resize(320, 200);
    auto* memo = new TResultMemo(&window);
    memo->setGeometry(10, 10, 240, 120);
    QPalette formPalette = memo->palette();
    formPalette.setColor(QPalette::Active, QPalette::Text, QColor(0, 0, 160));
    formPalette.setColor(QPalette::Inactive, QPalette::Text, QColor(0, 0, 160));
    memo->setPalette(formPalette);
    memo->add(QStringLiteral("MMMMMMMM HHHHHHHH ########"));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    memo->setFocus(Qt::TabFocusReason);
    const QRect area(memo->viewport()->mapTo(memo, QPoint(0, 0)), memo->viewport()->size());
    const QColor normal(0, 0, 160);
    const QColor grey = memo->palette().color(QPalette::Disabled, QPalette::Text);
    const QColor highlight = memo->palette().color(QPalette::Active, QPalette::Highlight);
    ASSERT_GT(std::abs(grey.red() - normal.red()) + std::abs(grey.blue() - normal.blue()), 60);

    // "Text of the call at 14:03:21"
    const char16_t said[] = {0x54, 0x65, 0x78, 0x74, 0x20, 0x6F, 0x66, 0x20, 0x74, 0x68,
                             0x65, 0x20, 0x63, 0x61, 0x6C, 0x6C, 0x20, 0x61, 0x74, 0x20,
                             0x31, 0x34, 0x3A, 0x30, 0x33, 0x3A, 0x32, 0x31};
    const std::u16string_view expected(said, std::size(said));
    ASSERT_EQ(expected.size(), 28U);
    const auto units = [](const QString& s) {
        return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()),
                              static_cast<std::size_t>(s.size()));
    };

    memo->markEarlier(QStringLiteral("14:03:21"));
    EXPECT_TRUE(memo->isEarlier());
    QImage image = memo->grab().toImage();
    EXPECT_TRUE(painted(image, area, grey));
    EXPECT_FALSE(painted(image, area, normal));
    EXPECT_EQ(image.pixelColor(area.left(), area.top() + area.height() / 2), highlight);
    EXPECT_EQ(units(memo->toolTip()), expected);
    EXPECT_EQ(units(memo->accessibleDescription()), expected);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(memo);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(units(iface->text(QAccessible::Description)), expected);

    memo->markCurrent();
    EXPECT_FALSE(memo->isEarlier());
    image = memo->grab().toImage();
    EXPECT_TRUE(painted(image, area, normal));
    EXPECT_FALSE(painted(image, area, grey));
    EXPECT_TRUE(memo->toolTip().isEmpty());
    EXPECT_TRUE(iface->text(QAccessible::Description).isEmpty());
    EXPECT_EQ(memo->palette().color(QPalette::Active, QPalette::Text), normal);

    // A palette the form sets while the text is an earlier call's stays grey until then.
    memo->markEarlier(QStringLiteral("14:03:21"));
    const QColor later(150, 0, 0);
    formPalette.setColor(QPalette::Active, QPalette::Text, later);
    formPalette.setColor(QPalette::Inactive, QPalette::Text, later);
    memo->setPalette(formPalette);
    EXPECT_FALSE(painted(memo->grab().toImage(), area, later));
    memo->markCurrent();
    EXPECT_EQ(memo->palette().color(QPalette::Active, QPalette::Text), later);
    EXPECT_TRUE(painted(memo->grab().toImage(), area, later));
}

} // namespace
} // namespace halvo::widgets

namespace halvo::widgets {
namespace {

// What assistive technology is told while a test runs, instead of a platform bridge: each
// event's kind, the length of the text it carries, and for an insertion where and what.
struct ToldEvent {
    QAccessible::Event type;
    qsizetype textLength;
    int position = -1;
    QString inserted;
};
std::vector<ToldEvent>* gTold = nullptr;

void recordTold(QAccessibleEvent* event) {
    if (!gTold)
        return;
    qsizetype length = 0;
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
        length = insert->textInserted().size();
        if (length <= 64) {
            gTold->push_back(
                {event->type(), length, insert->changePosition(), insert->textInserted()});
            return;
        }
        break;
    }
    case QAccessible::TextRemoved:
        length = static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved().size();
        break;
    case QAccessible::TextUpdated: {
        const auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        length = std::max(update->textInserted().size(), update->textRemoved().size());
        break;
    }
    default:
        break;
    }
    gTold->push_back({event->type(), length, -1, QString()});
}

// The platform's accessibility, which says whether assistive technology is active:
// QAccessible::setActive only tells observers, as the platform's bridge does when a screen
// reader comes.
QPlatformAccessibility* platformAccessibility() {
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? integration->accessibility() : nullptr;
}

// An accessible client listens for the test's length: isActive() is true, as with a screen
// reader on the bus, and what the memo tells it is recorded.
class ListeningClient {
public:
    ListeningClient() : FBefore(QAccessible::installUpdateHandler(recordTold)) {
        gTold = &FTold;
        if (QPlatformAccessibility* platform = platformAccessibility())
            platform->setActive(true);
    }
    ~ListeningClient() {
        if (QPlatformAccessibility* platform = platformAccessibility())
            platform->setActive(false);
        QAccessible::installUpdateHandler(FBefore);
        gTold = nullptr;
    }
    ListeningClient(const ListeningClient&) = delete;
    ListeningClient& operator=(const ListeningClient&) = delete;
    // The longest text any event carried so far.
    qsizetype longestText() const {
        qsizetype longest = 0;
        for (const ToldEvent& e : FTold)
            longest = std::max(longest, e.textLength);
        return longest;
    }
    std::vector<ToldEvent> textEvents() const {
        std::vector<ToldEvent> found;
        for (const ToldEvent& e : FTold)
            if (e.type == QAccessible::TextInserted || e.type == QAccessible::TextRemoved ||
                e.type == QAccessible::TextUpdated)
                found.push_back(e);
        return found;
    }

private:
    QAccessible::UpdateHandler FBefore;
    std::vector<ToldEvent> FTold;
};

// With a screen reader listening, a 20 MB reply is read through the text interface by the
// ranges asked for: until the memo is seen nothing of it goes into the document or is laid out,
// not for the caret, the selection or a character's place either, and memory stays far below
// the reply's UTF-16; once seen, the document holds only the window, and reading elsewhere
// leaves it where it is. The window coming and moving is no change of the text, and is not told
// as one; what the user types is.
TEST_F(ShownMemo, AReplyIsReadByRangesAndLaidOutOnlyWhereSeen) {
    // A rates-like line with a Persian title: two UTF-8 bytes, one unit, per letter.
    const std::string record = "{\"slug\":\"usd\",\"title\":\"\xD8\xAF\xD9\x84\xD8\xA7\xD8\xB1\","
                               "\"p\":\"117850000\"}";
    const struct {
        const char* name;
        const char* separator;
    } cases[] = {
        {"ManyLines", ",\n"},
        {"OneLine", ","},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = std::make_shared<std::string>("[");
        reply->reserve(20'000'100);
        while (reply->size() < 20'000'000) {
            if (reply->size() > 1)
                reply->append(c.separator);
            reply->append(record);
        }
        reply->append("]");
        FMemo.Clear();
        (void)FMemo.grab();
        const ListeningClient client;
        ASSERT_TRUE(QAccessible::isActive());
        const qint64 before = residentBytes();
        FMemo.addUtf8(reply);

        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&FMemo);
        ASSERT_NE(iface, nullptr);
        QAccessibleTextInterface* text = iface->textInterface();
        ASSERT_NE(text, nullptr);
        const int count = text->characterCount();
        const int mid = count / 2;
        struct Read {
            const char* name;
            QString got;
            int start, end;
        };
        std::vector<Read> reads;
        reads.push_back({"Range", text->text(mid, mid + 64), mid, mid + 64});
        reads.push_back({"End", text->text(count - 10, count), count - 10, count});
        const struct {
            const char* name;
            QAccessible::TextBoundaryType type;
            QString (QAccessibleTextInterface::*read)(int, QAccessible::TextBoundaryType, int*,
                                                      int*) const;
        } boundaries[] = {
            {"LineAt", QAccessible::LineBoundary, &QAccessibleTextInterface::textAtOffset},
            {"LineBefore", QAccessible::LineBoundary, &QAccessibleTextInterface::textBeforeOffset},
            {"LineAfter", QAccessible::LineBoundary, &QAccessibleTextInterface::textAfterOffset},
            {"WordAt", QAccessible::WordBoundary, &QAccessibleTextInterface::textAtOffset},
            {"CharAt", QAccessible::CharBoundary, &QAccessibleTextInterface::textAtOffset},
        };
        for (const auto& b : boundaries) {
            int start = -1, end = -1;
            QString got = (text->*b.read)(mid, b.type, &start, &end);
            reads.push_back({b.name, std::move(got), start, end});
        }
        EXPECT_EQ(text->cursorPosition(), count);
        EXPECT_EQ(text->selectionCount(), 0);
        EXPECT_TRUE(text->characterRect(mid).isEmpty());
        EXPECT_EQ(text->offsetAtPoint(FMemo.viewport()->mapToGlobal(QPoint(10, 10))), -1);
        EXPECT_TRUE(FMemo.document()->isEmpty());
        const qint64 growth = residentBytes() - before;
        // The reply's UTF-16 alone would be 40 MB.
        EXPECT_LT(growth, qint64{10} << 20) << "grew by " << (growth >> 20) << " MB";
        EXPECT_EQ(client.longestText(), 0);

        // Against the reply read whole, here only.
        const QString whole =
            QString::fromUtf8(reply->data(), static_cast<qsizetype>(reply->size()));
        ASSERT_EQ(count, whole.size());
        for (const Read& r : reads) {
            SCOPED_TRACE(r.name);
            ASSERT_GE(r.start, 0);
            EXPECT_GT(r.end, r.start);
            EXPECT_LE(r.end - r.start, TResultMemo::kDisplayBlock + 1);
            EXPECT_EQ(r.got, whole.mid(r.start, r.end - r.start));
        }

        // Seen: the window at the end, and no more.
        (void)FMemo.grab();
        const qsizetype window = TResultMemo::kWindowRows * (TResultMemo::kDisplayBlock + 1);
        EXPECT_LE(FMemo.document()->blockCount(), TResultMemo::kWindowRows);
        EXPECT_LE(FMemo.document()->characterCount(), window);
        EXPECT_TRUE(client.textEvents().empty());
        EXPECT_FALSE(text->characterRect(count - 1).isEmpty());
        const QString firstShown = FMemo.document()->firstBlock().text();
        EXPECT_EQ(text->text(10, 20), whole.mid(10, 10));
        int start = -1, end = -1;
        const QString line = text->textAtOffset(10, QAccessible::LineBoundary, &start, &end);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(line, whole.mid(start, end - start));
        EXPECT_EQ(FMemo.document()->firstBlock().text(), firstShown);

        FMemo.setFocus();
        key(Qt::Key_Home, Qt::ControlModifier);
        EXPECT_NE(FMemo.document()->firstBlock().text(), firstShown);
        EXPECT_TRUE(client.textEvents().empty());
        key(Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(&FMemo, QStringLiteral("Z"));
        const std::vector<ToldEvent> told = client.textEvents();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].type, QAccessible::TextInserted);
        EXPECT_EQ(told[0].inserted, QString(QChar(0x5A)));
        EXPECT_LE(client.longestText(), window);
    }
}

} // namespace
} // namespace halvo::widgets
