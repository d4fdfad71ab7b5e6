#include "halvo/jsonview/atspi_events.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace halvo::jsonview {
namespace {

// The names Qt's bridge gives its connection and its objects (qtbase's atspi adaptor): an event
// from another connection or path would name an object the screen reader does not know.
const QString kConnectionName = QStringLiteral("a11y");
const QString kObjectPathPrefix = QStringLiteral("/org/a11y/atspi/accessible/");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kObjectEvents = QStringLiteral("org.a11y.atspi.Event.Object");

void sendObjectEvent(QAccessibleInterface* object, const QString& member, const QString& kind,
                     int detail1, const QVariant& data) {
    if (!object || !QAccessible::isActive())
        return;
    const QDBusConnection bus(kConnectionName);
    if (!bus.isConnected())
        return;
    const QString path = kObjectPathPrefix + QString::number(QAccessible::uniqueId(object));
    QDBusMessage signal = QDBusMessage::createSignal(path, kObjectEvents, member);
    // The event's sender, as the bridge names it: (so), the application's root object.
    QDBusArgument root;
    root.beginStructure();
    root << bus.baseService() << QDBusObjectPath(kRootPath);
    root.endStructure();
    signal << kind << detail1 << 0 << QVariant::fromValue(QDBusVariant(data))
           << QVariant::fromValue(root);
    bus.send(signal);
}

} // namespace

void sendExpandedChanged(QAccessibleInterface* object, bool expanded) {
    sendObjectEvent(object, QStringLiteral("StateChanged"), QStringLiteral("expanded"),
                    expanded ? 1 : 0, 0);
}

void sendDescriptionChanged(QAccessibleInterface* object, const QString& description) {
    sendObjectEvent(object, QStringLiteral("PropertyChange"),
                    QStringLiteral("accessible-description"), 0, description);
}

} // namespace halvo::jsonview
