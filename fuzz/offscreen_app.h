// The one QApplication of a fuzzing process, on the offscreen platform, for the targets that
// drive widgets. libFuzzer calls the target many times in one process; Qt allows one
// application object, so it is made on first use and lives until the process ends.
//
// Error contract: ensureOffscreenApp() aborts the process (through Qt) when no platform
// plugin can be loaded; a fuzzer cannot go on without one.
#pragma once

namespace halvo::fuzz {

void ensureOffscreenApp();

// Delivers, when it goes, the events that the input's work posted (repaints, layout requests,
// deferred deletes), as the program's event loop would between two calls. No event loop runs
// between inputs, so an hour of fuzzing would otherwise keep what they hold until the end.
struct PostedEventsDelivered {
    PostedEventsDelivered() = default;
    PostedEventsDelivered(const PostedEventsDelivered&) = delete;
    PostedEventsDelivered& operator=(const PostedEventsDelivered&) = delete;
    ~PostedEventsDelivered();
};

} // namespace halvo::fuzz
