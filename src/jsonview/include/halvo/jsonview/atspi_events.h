// AT-SPI events that Qt 6.4's bridge does not carry, sent on the bridge's own connection to the
// accessibility bus so that a screen reader reads them as coming from the object itself.
//
// The bridge drops a QAccessibleStateChangeEvent for the expanded state (it carries checked,
// active, disabled and focused only), and it sends a description change with the object in
// place of the new text, which Orca presents as nothing. Callers raise Qt's own event too, for
// bridges that do carry it; these add what the listener needs.
//
// Error contract: nothing here throws but std::bad_alloc; with no accessibility bus (no screen
// reader, or another platform) they do nothing.
#pragma once

#include <QString>

class QAccessibleInterface;

namespace halvo::jsonview {

// object:state-changed:expanded for Object, now Expanded or not (the state Orca listens to).
void sendExpandedChanged(QAccessibleInterface* object, bool expanded);

// object:property-change:accessible-description for Object, the new text carried with it.
void sendDescriptionChanged(QAccessibleInterface* object, const QString& description);

} // namespace halvo::jsonview
