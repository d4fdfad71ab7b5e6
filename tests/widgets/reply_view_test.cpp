#include "halvo/widgets/reply_view.h"

#include "halvo/text/qt_units.h"
#include "halvo/widgets/result_memo.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace halvo::widgets {
namespace {

std::u16string unitsOf(const QString& text) {
    return std::u16string(text::unitsOf(text));
}

std::shared_ptr<const std::string> shared(std::string bytes) {
    return std::make_shared<const std::string>(std::move(bytes));
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Save writes the bytes as received, whatever they are and whatever the text shown.
TEST(ReplyViewTest, SaveWritesTheReceivedBytesExactly) {
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> received;
        std::string expected;
    } cases[] = {
        {"NUL, CR and invalid UTF-8", "a\0b\r\nc\rd\xFF\xC0\x80\xED\xA0\x80"s, std::nullopt,
         "a\0b\r\nc\rd\xFF\xC0\x80\xED\xA0\x80"s},
        // "سلام" in windows-1256, shown as its UTF-8.
        {"windows-1256 received", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"s, "\xD3\xE1\xC7\xE3"s,
         "\xD3\xE1\xC7\xE3"s},
        {"empty body", ""s, std::nullopt, ""s},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TReplyView view;
        view.setReply(shared(c.text), c.received ? shared(*c.received) : nullptr,
                      QStringLiteral("note"));
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        // An existing file is replaced whole.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(64, 'x'));
        old.close();
        QString reason;
        ASSERT_TRUE(view.saveTo(path, &reason)) << reason.toStdString();
        const QByteArray written = fileBytes(path);
        EXPECT_EQ(std::string(written.constData(), static_cast<std::size_t>(written.size())),
                  c.expected);
    }
}

TEST(ReplyViewTest, SaveToAFolderThatIsNotThereFailsWithAReason) {
    QTemporaryDir dir;
    TReplyView view;
    view.setReply(shared("{}"), nullptr, QString());
    QString reason;
    EXPECT_FALSE(view.saveTo(dir.filePath(QStringLiteral("no/such/folder/reply.json")), &reason));
    EXPECT_FALSE(reason.isEmpty());
}

// Text that looks like markup, from the server, is shown as its characters.
TEST(ReplyViewTest, ShowsMarkupAsPlainText) {
    TReplyView view;
    const std::string body = "<b>bold</b> <a href=\"x\">link</a>";
    view.setReply(shared(body), nullptr, QStringLiteral("<b>12 bytes</b>"));
    EXPECT_EQ(unitsOf(view.textBox()->text()), u"<b>bold</b> <a href=\"x\">link</a>");
    const auto labels = view.findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (const QLabel* label : labels) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_EQ(label->textFormat(), label->buddy() ? Qt::AutoText : Qt::PlainText);
    }
    const auto note = view.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(unitsOf(note->text()), u"<b>12 bytes</b>");
    EXPECT_TRUE(view.textBox()->isReadOnly());
}

TEST(ReplyViewTest, WrapLinesTogglesTheTextsWrap) {
    TReplyView view;
    auto* box = view.findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(unitsOf(box->text()), u"&Wrap lines");
    EXPECT_TRUE(view.wrapsLines());
    EXPECT_EQ(view.textBox()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(view.wrapsLines());
    EXPECT_EQ(view.textBox()->lineWrapMode(), QPlainTextEdit::NoWrap);
    view.setWrapsLines(true);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(view.textBox()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

// A shown view whose text is many thousands of lines, far more than the memo's window.
class ReplyViewShown : public ::testing::Test {
protected:
    static constexpr int kLines = 20000;

    void SetUp() override {
        std::string body;
        for (int i = 0; i < kLines; ++i) {
            body += "{\"line\": " + std::to_string(i) + ", \"p\": \"é\"}";
            if (i == 5)
                body += " needle";
            else if (i == 12000)
                body += " NEEDLE";
            else if (i == 19990)
                body += " \xF0\x9F\x98\x80\xFF Needle";
            body += i % 2 ? "\r\n" : "\n";
        }
        FView.resize(480, 240);
        FView.setReply(shared(std::move(body)), nullptr, QStringLiteral("a reply"));
        FView.show();
        FView.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FView));
    }

    QString count() const { return FView.findCount()->text(); }
    QString selected() const { return FView.textBox()->textCursor().selectedText(); }
    QString selectedLine() const { return FView.textBox()->textCursor().block().text(); }

    TReplyView FView;
};

TEST_F(ReplyViewShown, CtrlFFocusesTheFindField) {
    FView.textBox()->setFocus();
    ASSERT_TRUE(FView.textBox()->hasFocus());
    QTest::keyClick(FView.textBox(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(FView.findField()->hasFocus());
}

TEST_F(ReplyViewShown, FindCountsAndSelectsMatchesBeyondTheWindow) {
    ASSERT_GT(FView.textBox()->rowCount(), 10 * TResultMemo::kWindowRows);
    QTest::keyClick(FView.textBox(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(FView.findField(), QStringLiteral("neEdle"));
    QTest::keyClick(FView.findField(), Qt::Key_Return);
    EXPECT_EQ(unitsOf(count()), u"1 of 3");
    EXPECT_EQ(unitsOf(selected()), u"needle");
    EXPECT_TRUE(selectedLine().startsWith(QStringLiteral("{\"line\": 5,")));

    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char16_t* count;
        const char16_t* selected;
        const char* line;
    } steps[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, u"2 of 3", u"NEEDLE", "{\"line\": 12000,"},
        {"F3, past an astral character and an ill-formed byte", Qt::Key_F3, Qt::NoModifier,
         u"3 of 3", u"Needle", "{\"line\": 19990,"},
        {"F3 round to the first", Qt::Key_F3, Qt::NoModifier, u"1 of 3", u"needle",
         "{\"line\": 5,"},
        {"Shift+F3 round to the last", Qt::Key_F3, Qt::ShiftModifier, u"3 of 3", u"Needle",
         "{\"line\": 19990,"},
        {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, u"2 of 3", u"NEEDLE",
         "{\"line\": 12000,"},
    };
    QSignalSpy told(&FView, &TReplyView::findCountChanged);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        told.clear();
        QTest::keyClick(FView.findField(), s.key, s.modifiers);
        ASSERT_EQ(told.count(), 1);
        EXPECT_EQ(unitsOf(told.at(0).at(0).toString()), s.count);
        QCoreApplication::processEvents();
        EXPECT_EQ(unitsOf(count()), s.count);
        EXPECT_EQ(unitsOf(FView.findField()->accessibleDescription()), s.count);
        EXPECT_EQ(unitsOf(FView.findCount()->accessibleDescription()), s.count);
        EXPECT_EQ(unitsOf(selected()), s.selected);
        EXPECT_TRUE(selectedLine().startsWith(QString::fromLatin1(s.line)))
            << selectedLine().left(40).toStdString();
        // The match is in sight.
        EXPECT_TRUE(
            FView.textBox()->viewport()->rect().contains(FView.textBox()->cursorRect().center()));
    }
    EXPECT_EQ(unitsOf(FView.findCount()->accessibleName()), u"Matches");
    EXPECT_EQ(unitsOf(FView.findField()->accessibleName()), u"Find in reply");
    const auto buttons = FView.findField()->findChildren<QToolButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (const QToolButton* button : buttons)
        EXPECT_EQ(unitsOf(button->accessibleName()), u"Clear");
}

TEST_F(ReplyViewShown, FindWithoutMatchesSaysSo) {
    QTest::keyClick(FView.textBox(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(FView.findField(), QStringLiteral("haystack"));
    QTest::keyClick(FView.findField(), Qt::Key_F3);
    EXPECT_EQ(unitsOf(count()), u"No matches");
    EXPECT_EQ(unitsOf(FView.findField()->accessibleDescription()), u"No matches");
    // The count follows typing on its own, a moment after the last key.
    QTest::keyClick(FView.findField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(FView.findField(), QStringLiteral("\"line\": 1999"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return count() == QStringLiteral("11 matches"); }));
}

// The text opens at its start, read-only, and paging by keyboard goes on past the memo's window
// of rows, to the end of the text.
TEST_F(ReplyViewShown, PagesByKeyboardThroughTheWholeText) {
    TResultMemo* memo = FView.textBox();
    memo->setFocus();
    QCoreApplication::processEvents();
    const auto topLine = [&] { return memo->cursorForPosition(QPoint(4, 4)).block().text(); };
    EXPECT_TRUE(topLine().startsWith(QStringLiteral("{\"line\": 0,")));
    QTest::keyClick(memo, Qt::Key_X);
    EXPECT_TRUE(topLine().startsWith(QStringLiteral("{\"line\": 0,")));
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(memo, Qt::Key_PageDown);
        QCoreApplication::processEvents();
    }
    const QString top = topLine();
    const int shown = top.mid(9).section(QLatin1Char(','), 0, 0).toInt();
    EXPECT_GT(shown, static_cast<int>(TResultMemo::kWindowRows)) << top.toStdString();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(memo->textCursor().block().text(), QString());
    EXPECT_TRUE(memo->textCursor().block().previous().text().startsWith(
        QStringLiteral("{\"line\": 19999,")));
    EXPECT_NE(memo->text().indexOf(QStringLiteral("\"p\": \"é\"}\n{\"line\": 1,")), -1);
}

// The scroll bar spans the whole text, not the memo's window, both ways: moving it shows the
// rows it stands for, and moving the text by keys moves it.
TEST_F(ReplyViewShown, ScrollBarSpansTheWholeText) {
    TResultMemo* memo = FView.textBox();
    QScrollBar* bar = FView.scrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }));
    EXPECT_GT(bar->maximum(), kLines - 40);
    EXPECT_LE(bar->maximum(), kLines);
    EXPECT_EQ(bar->value(), 0);
    const auto topLine = [&] { return memo->cursorForPosition(QPoint(4, 4)).block().text(); };
    for (const int row : {15000, 7321, 19900, 3}) {
        SCOPED_TRACE(row);
        bar->setValue(row);
        QCoreApplication::processEvents();
        EXPECT_TRUE(topLine().startsWith(QStringLiteral("{\"line\": %1,").arg(row)))
            << topLine().left(30).toStdString();
    }
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }));
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 0; }));
}

// Not a check: with HALVO_SCREENSHOT_DIR set, saves the view of an error reply found in, for
// looking at.
TEST(ReplyViewScreenshot, SavedWhenAsked) {
    const QString dir = qEnvironmentVariable("HALVO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "HALVO_SCREENSHOT_DIR not set";
    std::string body = "{\"error\": {\"code\": 401, \"message\": \"<b>Unknown token</b>\"},\n";
    for (int i = 0; i < 3000; ++i)
        body += " \"hint" + std::to_string(i) + "\": \"check the token of your plan\",\n";
    body += "}";
    TReplyView view;
    view.resize(640, 300);
    view.setReply(shared(std::move(body)), nullptr,
                  QStringLiteral("97,215 bytes, application/json; charset=utf-8"));
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::keyClick(view.textBox(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(view.findField(), QStringLiteral("hint25"));
    QTest::keyClick(view.findField(), Qt::Key_Return);
    QTest::keyClick(view.findField(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.grab().save(QDir(dir).filePath(QStringLiteral("reply-view.png"))));
}

} // namespace
} // namespace halvo::widgets
