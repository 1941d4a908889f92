#pragma once
// The program's event loop and its way out.

namespace quillet::shell {

// Runs the GTK main loop until the window is closed or the process gets SIGTERM, SIGINT or
// SIGHUP, then stops typing and gives borrowed keycodes back: every way out leaves the
// keyboard as it was.
void run_event_loop();

}  // namespace quillet::shell
