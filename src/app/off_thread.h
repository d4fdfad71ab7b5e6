// runOffGuiThread: runs a piece of blocking work (the web service request) on a thread of its
// own while the GUI thread keeps the window alive: it repaints, is exposed, answers the window
// manager (a request to close the window included) and runs its timers and queued calls.
// Keyboard and mouse input is not handled meanwhile but kept, and reaches the window after the
// work is done, in the order it was made, except Escape pressed on a window: that is for
// onEscape (which cancels the work), at once, and is not given back. A quit request does not cut
// the wait short: the work is always waited for.
//
// Error contract: an exception that leaves the work is rethrown on the GUI thread once the
// thread is joined; failing to start the thread throws std::system_error.
#pragma once

#include <functional>

class QWindow;

namespace halvo::app {

// The work must not touch Qt objects of the GUI thread; whatever it needs is copied into it and
// whatever it makes is read only after this returns.
void runOffGuiThread(const std::function<void()>& work, const std::function<void()>& onEscape = {},
                     const std::function<bool(const QWindow*)>& takesInput = {});

} // namespace halvo::app
