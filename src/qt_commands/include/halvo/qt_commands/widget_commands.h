// The commands of a widget with a context menu (the tree view, the rates grid): their actions and
// the keys that open the menu. Cannot fail except for memory exhaustion.
#pragma once

#include <QKeySequence>
#include <QList>

#include <functional>

class QAction;
class QContextMenuEvent;
class QKeyEvent;
class QMenu;
class QString;
class QWidget;

namespace halvo::qt_commands {

// An action of owner's, with its keys (the menu shows the first, the others work as well),
// shown in the context menu. The keys belong to owner and its children: the window's other
// controls keep their own Ctrl+C.
QAction* addWidgetCommand(QWidget* owner, const QString& text, const QList<QKeySequence>& keys);

// Shift+F10 and the Menu key open the menu as a keyboard menu event would: openMenu is given one
// (at owner's top left, with the key's modifiers) unless menu is already showing. Not every
// platform turns the Menu key into a menu event and none turns Shift+F10 into one; where the
// platform does, its menu is already open and takes the key. Returns whether the key was one
// of them (accepted then).
bool takeMenuKey(QWidget* owner, const QMenu* menu, QKeyEvent* event,
                 const std::function<void(QContextMenuEvent*)>& openMenu);

} // namespace halvo::qt_commands
