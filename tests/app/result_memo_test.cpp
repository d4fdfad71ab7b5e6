#include "result_memo.h"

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
