// What a platform's accessibility bridge is told, for the tests: every QAccessibleEvent the
// window raises goes to the listener. On the offscreen platform Qt has no bridge of its own and
// QAccessible::isActive() stays false, so an update handler never hears anything there; a bridge
// plugin linked into the test hears all that updateAccessibility is given, as AT-SPI's would.
#pragma once

#include <QAccessible>

#include <functional>

namespace halvo::app {

using AccessibilityListener = std::function<void(QAccessibleEvent* event)>;
// An empty listener stops listening.
void listenToAccessibility(AccessibilityListener listener);

} // namespace halvo::app
