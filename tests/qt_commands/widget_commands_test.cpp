/*
 * Checks the helpers that give a widget its commands and open its context menu, and what such a
 * menu tells a screen reader. Commands are made on an owner widget and put into a menu, which is
 * then shown either by popupCommandMenu or by the handler that takeMenuKey calls for a menu key.
 * The menus are shown with popup calls that return at once, so the checks run while the menu is
 * open. A QApplication must exist before these tests run, as for any QWidget.
 */
#include "halvo/qt_commands/widget_commands.h"

#include <QAccessible>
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
    // Order matters: shortcut() returns the first key of the list, which is also the one a menu
    // shows.
    const QList<QKeySequence> keys = {QKeySequence(Qt::CTRL | Qt::Key_C),
                                      QKeySequence(Qt::CTRL | Qt::Key_Insert)};
    QAction* action = addWidgetCommand(&owner, QStringLiteral("Copy"), keys);
    ASSERT_NE(action, nullptr);
    // As a child of the owner the action is deleted with it, so the caller does not free it.
    EXPECT_EQ(action->parent(), &owner);
    EXPECT_EQ(action->text(), QStringLiteral("Copy"));
    EXPECT_EQ(action->shortcuts(), keys);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    // The keys work only while the focus is in the owner or one of its children, so another widget
    // in the window can use Ctrl+C for itself.
    EXPECT_EQ(action->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    EXPECT_TRUE(action->isShortcutVisibleInContextMenu());
    // Being the parent is not enough: a shortcut works only through a widget the action has been
    // added to.
    ASSERT_EQ(owner.actions().size(), 1);
    EXPECT_EQ(owner.actions().front(), action);
}

TEST(WidgetCommands, ShiftF10AndTheMenuKeyOpenTheMenuAsTheKeyboardDoes) {
    // The keypad flag is ignored, while the other modifiers must match exactly: Shift alone for
    // F10, none for the Menu key.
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
    // Declared after its parent so that it is destroyed first and leaves the parent's list of
    // children; the other way round the parent would delete an object on the stack.
    QMenu menu(&owner);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        // A new key event counts as accepted. Clearing that first lets isAccepted() below show
        // what takeMenuKey did.
        event.ignore();
        int opened = 0;
        // Starts with the value that is not expected, so a handler that never runs cannot pass the
        // check.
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
            // The modifiers are handed on unchanged, keypad flag included.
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
    // The key is still reported as taken, so it goes no further, but the handler must not open the
    // menu a second time.
    EXPECT_TRUE(takeMenuKey(&owner, &menu, &event, [&](QContextMenuEvent*) { ++opened; }));
    EXPECT_TRUE(event.isAccepted());
    EXPECT_EQ(opened, 0);
    menu.close();
}

// A menu opened from the keyboard starts on its first command that can be chosen, so that a
// screen reader says where the user is; one opened by the mouse waits for the pointer.
TEST(WidgetCommands, AMenuFromTheKeyboardStartsOnItsFirstCommand) {
    struct Case {
        const char* name;
        bool firstEnabled;
        // Read only where popupCommandMenu opens the menu; the rows with byMenuKey do not use it.
        QContextMenuEvent::Reason reason;
        bool byMenuKey;
        int current; // index among the menu's actions, -1 for none
    } cases[] = {
        {"Keyboard", true, QContextMenuEvent::Keyboard, false, 0},
        {"KeyboardFirstDisabled", false, QContextMenuEvent::Keyboard, false, 2},
        {"Mouse", true, QContextMenuEvent::Mouse, false, -1},
        {"ShiftF10", true, QContextMenuEvent::Keyboard, true, 0},
        {"ShiftF10FirstDisabled", false, QContextMenuEvent::Keyboard, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        QMenu menu(&owner);
        QAction* first = addWidgetCommand(&owner, QStringLiteral("Copy"), {});
        first->setEnabled(c.firstEnabled);
        menu.addAction(first);
        // The separator takes index 1, so "Copy all" is at 2, the entry expected when "Copy" is
        // disabled: both the separator and the disabled command are skipped.
        menu.addSeparator();
        menu.addAction(addWidgetCommand(&owner, QStringLiteral("Copy all"), {}));
        if (c.byMenuKey) {
            // The widget's own handler shows the menu as a plain popup.
            QKeyEvent event(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
            // The handler only pops the menu up and chooses nothing, so the current entry checked
            // below has to come from takeMenuKey.
            takeMenuKey(&owner, &menu, &event,
                        [&](QContextMenuEvent* menuEvent) { menu.popup(menuEvent->globalPos()); });
        } else {
            popupCommandMenu(&menu, QPoint(0, 0), c.reason);
        }
        ASSERT_TRUE(menu.isVisible());
        EXPECT_EQ(menu.activeAction(), c.current < 0 ? nullptr : menu.actions().at(c.current));
        menu.close();
    }
}

// Orca reads a menu item's key from its key binding's third field (mnemonic;path;accelerator);
// Qt's own item gives the bare key, which Orca takes for a path and does not speak.
TEST(WidgetCommands, AMenuItemTellsItsFirstKeyAsItsAccelerator) {
    struct Case {
        const char* name;
        QList<QKeySequence> keys;
        // What keyBindingsForAction must return: only the first key, even where the command has
        // two, and an empty list, not a bare ";;", where it has none.
        QStringList binding;
    } cases[] = {
        {"CtrlC",
         {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)},
         {QString::fromUtf16(u";;Ctrl+C")}},
        {"CtrlShiftC",
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
         {QString::fromUtf16(u";;Ctrl+Shift+C")}},
        {"NoKey", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        QMenu menu(&owner);
        menu.addAction(addWidgetCommand(&owner, QStringLiteral("Save as CSV..."), c.keys));
        menu.popup(QPoint(0, 0));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&menu);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->childCount(), 1);
        QAccessibleInterface* item = list->child(0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::MenuItem);
        EXPECT_EQ(item->text(QAccessible::Name), QString::fromUtf16(u"Save as CSV..."));
        // Parent and index must agree with child(0), since a screen reader walks the tree in both
        // directions.
        EXPECT_EQ(item->parent(), list);
        EXPECT_EQ(list->indexOfChild(item), 0);
        ASSERT_NE(item->actionInterface(), nullptr);
        const QStringList actions = item->actionInterface()->actionNames();
        ASSERT_EQ(actions, QStringList{QAccessibleActionInterface::pressAction()});
        EXPECT_EQ(item->actionInterface()->keyBindingsForAction(actions.front()), c.binding);
        // A plain popup makes no entry current. The focus reported must then follow
        // setActiveAction through the same interface, without asking for a new one.
        EXPECT_FALSE(item->state().focused);
        menu.setActiveAction(menu.actions().front());
        EXPECT_TRUE(item->state().focused);
        EXPECT_TRUE(item->state().focusable);
        menu.close();
    }
}

} // namespace
} // namespace halvo::qt_commands
