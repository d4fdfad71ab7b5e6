#include "halvo/qt_commands/widget_commands.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace halvo::qt_commands {
namespace {

// Marks the actions made here, the ones whose menu items this module tells assistive technology.
constexpr char kCommandProperty[] = "halvoWidgetCommand";

// A command's item in its menu. Qt's own item tells the command's key only as the accelerator
// text, which the AT-SPI bridge hands on as the item's key binding without the fields a reader
// expects, and Orca then speaks no key.
class TCommandItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit TCommandItemAccessible(QAction* action) : FAction(action) {}

    bool isValid() const override { return FAction && menu(); }
    QObject* object() const override { return FAction; }
    QWindow* window() const override {
        QMenu* shown = menu();
        return shown ? shown->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        QMenu* shown = menu();
        return shown ? QAccessible::queryAccessibleInterface(shown) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!FAction)
            return QString();
        if (t == QAccessible::Name)
            return withoutMnemonic(FAction->text());
        if (t == QAccessible::Accelerator)
            return keyText();
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        QMenu* shown = menu();
        if (!shown)
            return QRect();
        const QRect item = shown->actionGeometry(FAction);
        return QRect(shown->mapToGlobal(item.topLeft()), item.size());
    }
    QAccessible::Role role() const override {
        return FAction && FAction->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        QMenu* shown = menu();
        if (!FAction || !shown) {
            s.invalid = true;
            return s;
        }
        if (!shown->isVisible() || !FAction->isVisible())
            s.invisible = true;
        if (FAction->isSeparator() || !FAction->isEnabled())
            s.disabled = true;
        else
            s.focusable = true;
        s.focused = shown->activeAction() == FAction;
        s.checkable = FAction->isCheckable();
        s.checked = FAction->isChecked();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        if (!FAction || FAction->isSeparator())
            return {};
        return {pressAction()};
    }
    void doAction(const QString& name) override {
        if (FAction && FAction->isEnabled() && name == pressAction())
            FAction->trigger();
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        const QString key = keyText();
        if (name != pressAction() || key.isEmpty())
            return {};
        // No mnemonic, no path through a menu bar: the key alone is the accelerator.
        return {QStringLiteral(";;") + key};
    }

private:
    QMenu* menu() const {
        if (!FAction)
            return nullptr;
        for (QObject* user : FAction->associatedObjects())
            if (auto* shown = qobject_cast<QMenu*>(user))
                return shown;
        return nullptr;
    }
    QString keyText() const {
        return FAction ? FAction->shortcut().toString(QKeySequence::NativeText) : QString();
    }
    static QString withoutMnemonic(QString text) {
        for (qsizetype at = text.indexOf(u'&'); at >= 0 && at < text.size();
             at = text.indexOf(u'&', at + 1))
            text.remove(at, 1); // "&&" keeps the second one, as the menu draws it
        return text;
    }

    QPointer<QAction> FAction;
};

QAccessibleInterface* commandItemFactory(const QString&, QObject* object) {
    auto* action = qobject_cast<QAction*>(object);
    if (action && action->property(kCommandProperty).toBool())
        return new TCommandItemAccessible(action);
    return nullptr;
}

void installCommandItemFactory() {
    static const bool kInstalled = [] {
        QAccessible::installFactory(commandItemFactory);
        return true;
    }();
    (void)kInstalled;
}

void makeFirstCommandCurrent(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
            menu->setActiveAction(action);
            return;
        }
    }
}

} // namespace

QAction* addWidgetCommand(QWidget* owner, const QString& text, const QList<QKeySequence>& keys) {
    installCommandItemFactory();
    auto* action = new QAction(text, owner);
    action->setProperty(kCommandProperty, true);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setShortcutVisibleInContextMenu(true);
    owner->addAction(action);
    return action;
}

void popupCommandMenu(QMenu* menu, const QPoint& at, QContextMenuEvent::Reason reason) {
    menu->popup(at);
    if (reason == QContextMenuEvent::Keyboard && menu->activeAction() == nullptr)
        makeFirstCommandCurrent(menu);
}

bool takeMenuKey(QWidget* owner, QMenu* menu, QKeyEvent* event,
                 const std::function<void(QContextMenuEvent*)>& openMenu) {
    const Qt::KeyboardModifiers menuMods = event->modifiers() & ~Qt::KeypadModifier;
    if (!(event->key() == Qt::Key_Menu && menuMods == Qt::NoModifier) &&
        !(event->key() == Qt::Key_F10 && menuMods == Qt::ShiftModifier))
        return false;
    if (!menu->isVisible()) {
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                    owner->mapToGlobal(QPoint(0, 0)), event->modifiers());
        openMenu(&menuEvent);
        if (menu->isVisible() && menu->activeAction() == nullptr)
            makeFirstCommandCurrent(menu);
    }
    event->accept();
    return true;
}

} // namespace halvo::qt_commands
