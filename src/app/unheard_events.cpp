#include "unheard_events.h"

#include <QAccessible>
#include <QWidget>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace halvo::app {
namespace {

// Whether a walk down from the window meets the object: each interface up to the window is
// among its parent's children.
bool reachedFromWindow(QAccessibleInterface* iface) {
    for (int depth = 0; iface && depth < 16; ++depth) {
        QAccessibleInterface* parent = iface->parent();
        // The application's children, the windows, come and go with their own events.
        if (!parent || !qobject_cast<QWidget*>(parent->object()))
            return true;
        if (parent->indexOfChild(iface) < 0)
            return false;
        iface = parent;
    }
    return true;
}

bool isTextChange(QAccessible::Event type) {
    return type == QAccessible::TextInserted || type == QAccessible::TextRemoved ||
           type == QAccessible::TextUpdated;
}

// What Orca 43 presents or acts on when it appears or goes; for any other role its event
// manager drops the showing event, after a dozen questions to learn the role it drops it by.
// Menus are told too: a popup is among no window's children, so its showing is how a client
// learns of it.
bool showingIsTold(QAccessible::Role role) {
    switch (role) {
    case QAccessible::AlertMessage:
    case QAccessible::Animation:
    case QAccessible::Notification:
    case QAccessible::ToolTip:
    case QAccessible::StatusBar:
    case QAccessible::Dialog:
    case QAccessible::Window:
    case QAccessible::Pane:
    case QAccessible::Grouping:
    case QAccessible::PopupMenu:
    case QAccessible::MenuBar:
    case QAccessible::MenuItem:
        return true;
    default:
        return false;
    }
}

// Where a text change is spoken: in the focused widget or a part of it (Orca presents one only
// for the locus of focus or its child).
bool inFocus(const QWidget* widget) {
    return widget->hasFocus() || (widget->parentWidget() && widget->parentWidget()->hasFocus());
}

void toBridge(QAccessibleEvent* event) {
    if (!mayBeHeard(event))
        return;
    QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration();
    if (QPlatformAccessibility* bridge = platform ? platform->accessibility() : nullptr)
        bridge->notifyAccessibilityUpdate(event);
}

} // namespace

bool mayBeHeard(QAccessibleEvent* event) {
    auto* widget = qobject_cast<QWidget*>(event->object());
    // Interfaces without an object (a view's rows) raise only what their view means to tell.
    if (!widget)
        return true;
    QAccessibleInterface* const iface = event->accessibleInterface();
    switch (event->type()) {
    case QAccessible::ObjectShow:
    case QAccessible::ObjectHide:
        return iface && showingIsTold(iface->role()) && reachedFromWindow(iface);
    // Orca speaks a new value of the focused object, and of a progress bar wherever it is.
    case QAccessible::ValueChanged:
        return widget->hasFocus() || (iface && iface->role() == QAccessible::ProgressBar);
    case QAccessible::DescriptionChanged:
    case QAccessible::TextCaretMoved:
        return widget->hasFocus();
    case QAccessible::NameChanged:
        return widget->hasFocus() || !iface || iface->role() != QAccessible::StaticText;
    default:
        return !isTextChange(event->type()) || (widget->isVisible() && inFocus(widget));
    }
}

void installUnheardEventsFilter() {
    QAccessible::installUpdateHandler(toBridge);
}

} // namespace halvo::app
