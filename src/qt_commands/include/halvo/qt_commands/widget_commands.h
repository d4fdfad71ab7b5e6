// The commands of a widget with a context menu (the tree view, the rates grid): their actions and
// the keys that open the menu. Cannot fail except for memory exhaustion.
//
// A screen reader hears a command's keys with its name: the command's menu item tells assistive
// technology its first key as the item's accelerator, in the form AT-SPI readers parse
// ("mnemonic;path;accelerator", Qt's own item gives the key alone, which Orca does not speak).
#pragma once

#include <QContextMenuEvent>
#include <QKeySequence>
#include <QList>

#include <functional>

class QAction;
class QKeyEvent;
class QMenu;
class QString;
class QWidget;

namespace halvo::qt_commands {

// An action of owner's, with its keys (the menu shows the first, the others work as well),
// shown in the context menu. The keys belong to owner and its children: the window's other
// controls keep their own Ctrl+C.
QAction* addWidgetCommand(QWidget* owner, const QString& text, const QList<QKeySequence>& keys);

// Shows menu at the global point at. Opened from the keyboard, the menu starts on its first
// command that can be chosen, as the arrow keys would reach it, so that a screen reader says
// where the user is; from the mouse no item is current until the pointer moves.
void popupCommandMenu(QMenu* menu, const QPoint& at, QContextMenuEvent::Reason reason);

// Shift+F10 and the Menu key open the menu as a keyboard menu event would: openMenu is given one
// (at owner's top left, with the key's modifiers) unless menu is already showing. Not every
// platform turns the Menu key into a menu event and none turns Shift+F10 into one; where the
// platform does, its menu is already open and takes the key. A menu that openMenu shows without
// a current item starts on its first command, as popupCommandMenu does it. Returns whether the
// key was one of them (accepted then).
bool takeMenuKey(QWidget* owner, QMenu* menu, QKeyEvent* event,
                 const std::function<void(QContextMenuEvent*)>& openMenu);

} // namespace halvo::qt_commands
