#pragma once
// Start-up stages on standard error when QUILLET_TRACE_START is set, one line each:
// "quillet-start <stage> <ms since main() began>". The start-up benchmark reads them to show
// where the time to the first shown window goes; without the variable nothing is printed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quillet::shell {

bool start_trace_enabled();
void trace_start(const char* stage);
// Follows the first load of the view and the first map of the window.
void trace_start_of(GtkWindow* window, WebKitWebView* view);

}  // namespace quillet::shell
