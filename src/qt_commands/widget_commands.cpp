#include "halvo/qt_commands/widget_commands.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

namespace halvo::qt_commands {

QAction* addWidgetCommand(QWidget* owner, const QString& text, const QList<QKeySequence>& keys) {
    auto* action = new QAction(text, owner);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setShortcutVisibleInContextMenu(true);
    owner->addAction(action);
    return action;
}

bool takeMenuKey(QWidget* owner, const QMenu* menu, QKeyEvent* event,
                 const std::function<void(QContextMenuEvent*)>& openMenu) {
    const Qt::KeyboardModifiers menuMods = event->modifiers() & ~Qt::KeypadModifier;
    if (!(event->key() == Qt::Key_Menu && menuMods == Qt::NoModifier) &&
        !(event->key() == Qt::Key_F10 && menuMods == Qt::ShiftModifier))
        return false;
    if (!menu->isVisible()) {
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                    owner->mapToGlobal(QPoint(0, 0)), event->modifiers());
        openMenu(&menuEvent);
    }
    event->accept();
    return true;
}

} // namespace halvo::qt_commands
