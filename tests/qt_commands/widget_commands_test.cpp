#include "halvo/qt_commands/widget_commands.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>
#include <gtest/gtest.h>

namespace halvo::qt_commands {
namespace {

TEST(WidgetCommands, AnActionHasItsKeysBoundToItsWidget) {
    QWidget owner;
    const QList<QKeySequence> keys = {QKeySequence(Qt::CTRL | Qt::Key_C),
                                      QKeySequence(Qt::CTRL | Qt::Key_Insert)};
    QAction* action = addWidgetCommand(&owner, QStringLiteral("Copy"), keys);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->parent(), &owner);
    EXPECT_EQ(action->text(), QStringLiteral("Copy"));
    EXPECT_EQ(action->shortcuts(), keys);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(action->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    EXPECT_TRUE(action->isShortcutVisibleInContextMenu());
    ASSERT_EQ(owner.actions().size(), 1);
    EXPECT_EQ(owner.actions().front(), action);
}

TEST(WidgetCommands, ShiftF10AndTheMenuKeyOpenTheMenuAsTheKeyboardDoes) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    } cases[] = {
        {"ShiftF10", Qt::Key_F10, Qt::ShiftModifier, true},
        {"Menu", Qt::Key_Menu, Qt::NoModifier, true},
        {"MenuFromTheKeypad", Qt::Key_Menu, Qt::KeypadModifier, true},
        {"ShiftF10FromTheKeypad", Qt::Key_F10, Qt::ShiftModifier | Qt::KeypadModifier, true},
        {"F10Alone", Qt::Key_F10, Qt::NoModifier, false},
        {"CtrlShiftF10", Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier, false},
        {"ShiftMenu", Qt::Key_Menu, Qt::ShiftModifier, false},
        {"ShiftF9", Qt::Key_F9, Qt::ShiftModifier, false},
    };
    QWidget owner;
    QMenu menu(&owner);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        event.ignore();
        int opened = 0;
        QContextMenuEvent::Reason reason = QContextMenuEvent::Mouse;
        Qt::KeyboardModifiers given;
        const bool taken = takeMenuKey(&owner, &menu, &event, [&](QContextMenuEvent* menuEvent) {
            ++opened;
            reason = menuEvent->reason();
            given = menuEvent->modifiers();
        });
        EXPECT_EQ(taken, c.opens);
        EXPECT_EQ(event.isAccepted(), c.opens);
        EXPECT_EQ(opened, c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(reason, QContextMenuEvent::Keyboard);
            EXPECT_EQ(given, c.modifiers);
        }
    }
}

TEST(WidgetCommands, TheMenuKeyIsTakenButOpensNothingWhileTheMenuShows) {
    QWidget owner;
    QMenu menu(&owner);
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(menu.isVisible());
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
    event.ignore();
    int opened = 0;
    EXPECT_TRUE(takeMenuKey(&owner, &menu, &event, [&](QContextMenuEvent*) { ++opened; }));
    EXPECT_TRUE(event.isAccepted());
    EXPECT_EQ(opened, 0);
    menu.close();
}

} // namespace
} // namespace halvo::qt_commands
