// WaitWithMessages: pauses the GUI thread for a number of milliseconds while it keeps
// handling the window's events, so the window repaints and takes input meanwhile (a press of a
// button during the pause runs its handler before the pause returns). Timed by a monotonic
// clock and without spinning a core. A quit request taken during a pause ends every running
// pause at once; the request itself stays with the caller (see TForm1::closeEvent).
#pragma once

#include <cstdint>

namespace halvo::app {

void WaitWithMessages(std::uint32_t milliseconds);

// Ends every pause that is running now; the pauses return as soon as control reaches them.
void interruptWaits();

} // namespace halvo::app
