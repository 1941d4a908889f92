/*
 * Turns SIGTERM, SIGINT and SIGHUP into a normal return from the GTK loop, so the typing cleanup
 * after it still runs.
 */
#include "shell/event_loop.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "integrations/autotype.h"

namespace quillet::shell {

namespace {

gboolean quit_on_signal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

void run_event_loop() {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, quit_on_signal, nullptr);
  gtk_main();
  autotype::shutdown();
}

}  // namespace quillet::shell
