// The one QApplication of a fuzzing process, on the offscreen platform, for the targets that
// drive widgets. libFuzzer calls the target many times in one process; Qt allows one
// application object, so it is made on first use and lives until the process ends.
//
// Error contract: ensureOffscreenApp() aborts the process (through Qt) when no platform
// plugin can be loaded; a fuzzer cannot go on without one.
#pragma once

namespace halvo::fuzz {

void ensureOffscreenApp();

} // namespace halvo::fuzz
