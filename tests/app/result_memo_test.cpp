#include "result_memo.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace halvo::app {
namespace {

TEST(ResultMemoTest, EachAddStartsALineAndBreaksInsideStartMore) {
    TResultMemo memo;
    EXPECT_TRUE(memo.Lines().isEmpty());
    memo.Add(QStringLiteral("heading"));
    memo.Add(QStringLiteral("Error on request: Socket Error # 10061\r\nConnection refused. [ 0 ]"));
    memo.Add(QStringLiteral("a\nb\rc"));
    memo.Add(QString());
    EXPECT_EQ(memo.Lines(), (QStringList{QStringLiteral("heading"),
                                         QStringLiteral("Error on request: Socket Error # 10061"),
                                         QStringLiteral("Connection refused. [ 0 ]"),
                                         QStringLiteral("a"), QStringLiteral("b"),
                                         QStringLiteral("c"), QString()}));
    memo.Clear();
    EXPECT_TRUE(memo.Lines().isEmpty());
}

TEST(ResultMemoTest, WrapsAndShowsNoScrollBars) {
    TResultMemo memo;
    EXPECT_EQ(memo.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(memo.isReadOnly());
}

} // namespace
} // namespace halvo::app

namespace halvo::app {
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
    memo.Add(QStringLiteral("first"));
    memo.Add(longLine + QStringLiteral("\r\n") + noSeparators);
    memo.Add(QStringLiteral("last"));

    EXPECT_GT(memo.document()->blockCount(), 6);
    EXPECT_EQ(memo.Lines(),
              (QStringList{QStringLiteral("first"), longLine, noSeparators, QStringLiteral("last")}));
    for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next()) {
        EXPECT_LE(block.length() - 1, TResultMemo::kDisplayBlock);
        if (!block.text().isEmpty()) {
            EXPECT_FALSE(block.text().front().isLowSurrogate());
            EXPECT_NE(block.text().front().category(), QChar::Mark_NonSpacing);
        }
    }

    memo.selectAll();
    memo.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), memo.Lines().join(QLatin1Char('\n')));

    // A selection from inside the first line to the end copies just that stretch.
    QTextCursor cursor = memo.textCursor();
    cursor.setPosition(3);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    memo.setTextCursor(cursor);
    memo.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), memo.Text().mid(3));
}

TEST(ResultMemoTest, AddedTextIsNotUndoneByTheUser) {
    TResultMemo memo;
    memo.Add(QStringLiteral("reply"));
    EXPECT_FALSE(memo.document()->isUndoAvailable());
    memo.undo();
    EXPECT_EQ(memo.Lines(), QStringList{QStringLiteral("reply")});
}

} // namespace
} // namespace halvo::app
