#pragma once

namespace tessaro::app {

// Runs Tessaro: sets up the application (its name, the user defaults with the language default
// "system", the core's view of them, the studio look and the icon), opens the workspace window and runs
// the event loop until the last window closes or the user quits. Uses the QApplication that exists,
// else makes one from `argc` and `argv`; the window reads "--project" from `argv` either way. Returns
// the event loop's exit code.
int start(int& argc, char** argv);

} // namespace tessaro::app
