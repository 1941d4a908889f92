/*
 * Prints how long start-up took to reach each stage, measured on a steady clock from static
 * initialisation. Callers report stages through trace_start, while trace_start_of hooks signals
 * for page load and window mapping. Both do nothing when tracing is off.
 */
#include "shell/start_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace quillet::shell {

namespace {
using Clock = std::chrono::steady_clock;
const Clock::time_point g_origin = Clock::now();  // set before main() runs

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) trace_start("page committed");
  if (event != WEBKIT_LOAD_FINISHED) return;
  trace_start("page loaded");
  // Disconnecting after the first finished load keeps later navigations out of the trace.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
}

gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer) {
  trace_start("window mapped");
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_map), nullptr);
  // FALSE lets the remaining map-event handlers run.
  return FALSE;
}
}  // namespace

bool start_trace_enabled() {
  // Read once and cached, so later changes to the environment have no effect; a variable set to an
  // empty value counts as off.
  static const bool enabled = [] {
    const char* v = std::getenv("QUILLET_TRACE_START");
    return v && v[0];
  }();
  return enabled;
}

void trace_start(const char* stage) {
  if (!start_trace_enabled()) return;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - g_origin).count();
  std::fprintf(stderr, "quillet-start %s %.1f\n", stage, ms);
}

void trace_start_of(GtkWindow* window, WebKitWebView* view) {
  if (!start_trace_enabled()) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
}

}  // namespace quillet::shell
