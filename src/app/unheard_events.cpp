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
    switch (event->type()) {
    case QAccessible::ObjectShow:
    case QAccessible::ObjectHide:
        return reachedFromWindow(event->accessibleInterface());
    case QAccessible::DescriptionChanged:
    case QAccessible::TextCaretMoved:
        return widget->hasFocus();
    default:
        return !isTextChange(event->type()) || widget->isVisible();
    }
}

void installUnheardEventsFilter() {
    QAccessible::installUpdateHandler(toBridge);
}

} // namespace halvo::app
