// The tree's copy and folding commands as a user reaches them: a right click through the window
// opens the menu on the row under the pointer, the keys work while the view has the focus, and
// what lands on the clipboard is read back.
#include "halvo/jsonview/jsontreeview.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using halvo::jsonview::TTreeNode;

namespace {

const char* const kReply =
    R"({"total":2,"items":[{"slug":"usd","p":"1,2"},{"slug":"a b","p":"x"}],)"
    R"("items":[]})";

class TreeCommandsTest : public testing::Test {
protected:
    void SetUp() override {
        FDoc.setJsonText(QString::fromUtf8(kReply));
        FView.resize(400, 300);
        FView.setJSONDocument(&FDoc);
        FView.show();
        FView.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FView));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    TTreeNode nodeNamed(const QString& text) const {
        for (int i = 0; i < FView.Items().Count(); ++i)
            if (FView.Items().text(i) == text)
                return FView.Items().item(i);
        ADD_FAILURE() << "no node " << text.toStdString();
        return nullptr;
    }

    // A right click on the row, through the window as the platform delivers it.
    QMenu* rightClick(TTreeNode node) {
        const QPoint inViewport = FView.visualRect(node).center();
        QTest::mouseClick(FView.windowHandle(), Qt::RightButton, {},
                          FView.viewport()->mapTo(&FView, inViewport));
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
                return menu;
        return nullptr;
    }

    static QAction* actionNamed(QMenu& menu, const QString& prefix) {
        for (QAction* action : menu.actions())
            if (!action->isSeparator() && action->text().startsWith(prefix))
                return action;
        return nullptr;
    }

    static QString clipboard() { return QGuiApplication::clipboard()->text(); }

    TJSONDocument FDoc;
    TJSONTreeView FView;
};

// The Menu key reaches the view as a keyboard menu event (the platform makes it one): the menu
// starts on its first item, as Shift+F10 makes it, so that a screen reader has an item to say.
TEST_F(TreeCommandsTest, AKeyboardMenuEventOpensTheMenuOnItsFirstItem) {
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0),
                            FView.mapToGlobal(QPoint(0, 0)));
    QCoreApplication::sendEvent(&FView, &event);
    QMenu* menu = FView.contextMenu();
    ASSERT_TRUE(menu->isVisible());
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction(), menu->actions().first());
    menu->close();
}

TEST_F(TreeCommandsTest, MenuNamesEveryCommandWithItsKeys) {
    QMenu* menu = rightClick(nodeNamed(QStringLiteral("slug : \"usd\"")));
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    QStringList keys;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        texts << action->text();
        keys << action->shortcut().toString();
        EXPECT_TRUE(action->isShortcutVisibleInContextMenu());
        EXPECT_TRUE(action->isEnabled());
    }
    EXPECT_EQ(texts, (QStringList{"Copy", "Copy value", "Copy path", "Find...", "Expand all",
                                  "Collapse all", "Expand to level"}));
    EXPECT_EQ(keys, (QStringList{"Ctrl+C", "Ctrl+Shift+C", "Ctrl+Alt+C", "Ctrl+F",
                                 "Ctrl+Shift+Right", "Ctrl+Shift+Left", ""}));
    QMenu* levels = menu->actions().last()->menu();
    ASSERT_NE(levels, nullptr);
    QStringList levelTexts;
    QStringList levelKeys;
    for (QAction* action : levels->actions()) {
        levelTexts << action->text();
        levelKeys << action->shortcut().toString();
        EXPECT_TRUE(action->isShortcutVisibleInContextMenu());
    }
    EXPECT_EQ(levelTexts, (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(levelKeys, (QStringList{"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5"}));
    // The right click made the row under the pointer current.
    EXPECT_EQ(FView.selected(), nodeNamed(QStringLiteral("slug : \"usd\"")));
    menu->close();
}

// Rows: 0 {} 1 total 2 items 3 [0] 4 slug 5 p 6 [1] 7 slug 8 p 9 items (empty). The root's row
// is level 0; expanding to a level shows the rows down to it, those at it folded.
TEST_F(TreeCommandsTest, ExpandToLevelByKeysAndMenu) {
    const auto shownRows = [this] {
        std::vector<int> rows;
        for (int r = 0; r < FView.visibleRowCount(); ++r)
            rows.push_back(FView.visibleNode(r).absoluteIndex());
        return rows;
    };
    FView.setFocus();
    FView.setSelected(FView.Items().item(5));
    const struct {
        const char* name;
        Qt::Key key;
        std::vector<int> rows;
        int current;
    } steps[] = {
        {"Three", Qt::Key_3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 5},
        {"One", Qt::Key_1, {0, 1, 2, 9}, 2}, // the current row goes up to what is in sight
        {"Two", Qt::Key_2, {0, 1, 2, 3, 6, 9}, 2},
        {"Five", Qt::Key_5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        QTest::keyClick(&FView, step.key, Qt::ControlModifier);
        EXPECT_EQ(shownRows(), step.rows);
        EXPECT_EQ(FView.selected().absoluteIndex(), step.current);
        EXPECT_EQ(FView.isExpanded(FView.Items().item(3)), step.rows.size() == 10);
    }
    QMenu* menu = rightClick(FView.Items().item(0));
    ASSERT_NE(menu, nullptr);
    QAction* levels = actionNamed(*menu, QStringLiteral("Expand to level"));
    ASSERT_NE(levels, nullptr);
    ASSERT_TRUE(levels->isEnabled());
    QAction* one = levels->menu()->actions().first();
    menu->close();
    one->trigger();
    EXPECT_EQ(shownRows(), (std::vector<int>{0, 1, 2, 9}));
}

TEST_F(TreeCommandsTest, EachCopyCommandFromTheMenu) {
    const struct {
        const char* name;
        QString node;
        QString action;
        QString clipboard;
    } cases[] = {
        {"TextAsShown", "p : \"1,2\"", "Copy", "p : \"1,2\""},
        {"StringValueUnquoted", "p : \"1,2\"", "Copy value", "1,2"},
        {"ObjectValueAsJson", "[1]  {} (2)", "Copy value", R"({"slug":"a b","p":"x"})"},
        {"NumberValue", "total : 2", "Copy value", "2"},
        {"PathOfAMember", "slug : \"a b\"", "Copy path", "$.items[1].slug"},
        {"PathOfTheRoot", "{} (3)", "Copy path", "$"},
        {"RootValue", "{} (3)", "Copy value", QString::fromUtf8(kReply)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QMenu* menu = rightClick(nodeNamed(c.node));
        ASSERT_NE(menu, nullptr);
        QAction* action = actionNamed(*menu, c.action);
        ASSERT_NE(action, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        EXPECT_FALSE(menu->isVisible());
        EXPECT_EQ(clipboard(), c.clipboard);
    }
}

// "items" stands twice in the reply: a path through the second one reaches the first, and the
// menu says so.
TEST_F(TreeCommandsTest, MenuSaysWhenThePathLeadsToTheFirstOfARepeatedName) {
    const struct {
        const char* name;
        QString node;
        QString text;
    } cases[] = {
        {"FirstItems", "items :  [] (2)", "Copy path"},
        {"SecondItems", "items :  [] (0)", "Copy path (to the first of a repeated name)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QMenu* menu = rightClick(nodeNamed(c.node));
        ASSERT_NE(menu, nullptr);
        QAction* path = actionNamed(*menu, QStringLiteral("Copy path"));
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->text(), c.text);
        path->trigger();
        menu->close();
        EXPECT_EQ(clipboard(), QStringLiteral("$.items"));
    }
}

TEST_F(TreeCommandsTest, KeysWorkWhileTheViewHasTheFocus) {
    FView.setSelected(nodeNamed(QStringLiteral("slug : \"usd\"")));
    FView.setFocus();
    const struct {
        const char* name;
        QKeyCombination keys;
        QString clipboard;
    } cases[] = {
        {"Copy", Qt::CTRL | Qt::Key_C, "slug : \"usd\""},
        {"CopyValue", Qt::CTRL | Qt::SHIFT | Qt::Key_C, "usd"},
        {"CopyPath", Qt::CTRL | Qt::ALT | Qt::Key_C, "$.items[0].slug"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(&FView, c.keys.key(), c.keys.keyboardModifiers());
        EXPECT_EQ(clipboard(), c.clipboard);
    }

    QTest::keyClick(&FView, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(FView.visibleRowCount(), 4); // the root stays open over its three members
    QTest::keyClick(&FView, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(FView.visibleRowCount(), FView.Items().Count());
}

TEST_F(TreeCommandsTest, CommandsNeedACurrentNode) {
    FView.setSelected(nullptr);
    QTest::keyClick(&FView, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard(), QStringLiteral("before"));
    EXPECT_EQ(FView.selectedValueText(), QString());
    EXPECT_EQ(FView.selectedPath(), QString());
}

} // namespace
