// Which accessibility events go on to the platform's bridge: those a screen reader can act on.
// Every event the bridge sends, a listening screen reader answers with questions of its own
// (about thirty D-Bus round trips each for Orca), so events about what no one can reach or
// hear cost a call with a screen reader running time for nothing. Cannot fail.
#pragma once

class QAccessibleEvent;

namespace halvo::app {

// False for an event a screen reader can do nothing with: a widget shown or hidden that no
// walk of the window reaches (the inner parts of a view that gives its own children, which
// hide and show with it), a changed description or caret of a widget without the focus
// (screen readers speak those of the focused object only; the value is still there when
// asked), and a text or description change of a widget not shown.
bool mayBeHeard(QAccessibleEvent* event);

// Puts mayBeHeard in front of the platform's bridge, for the whole program.
void installUnheardEventsFilter();

} // namespace halvo::app
