// Which accessibility events go on to the platform's bridge: those a screen reader can act on.
// Every event the bridge sends, a listening screen reader answers with questions of its own
// (about thirty D-Bus round trips each for Orca), so events about what no one can reach or
// hear cost a call with a screen reader running time for nothing. Cannot fail.
#pragma once

class QAccessibleEvent;

namespace halvo::app {

// False for an event a screen reader can do nothing with: a widget shown or hidden that no
// walk of the window reaches (the inner parts of a view that gives its own children, which
// hide and show with it) or whose showing a screen reader does not present (a label, a field,
// a view: only alerts, notifications, tooltips, menus, dialogs, windows, panes and status bars
// are told when they appear), a changed value of a widget without the focus but a progress bar
// (a view's scroll bars as its text or rows change), a changed description or caret of a widget
// without the focus (screen readers speak those of the focused object only; the value is still
// there when asked), a renamed label without the focus (a label's name is read when asked, never
// told as it changes), and a text change of a widget not shown or not in the focus (spoken only
// where the user is).
bool mayBeHeard(QAccessibleEvent* event);

// Puts mayBeHeard in front of the platform's bridge, for the whole program.
void installUnheardEventsFilter();

} // namespace halvo::app
