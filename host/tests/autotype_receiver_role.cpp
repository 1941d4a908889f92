// When the test binary is started with QUILLET_TEST_ROLE=receiver it does not run tests: it
// shows a window with a text view and writes everything that arrives there to a file, so
// typing tests can read back exactly what a real X client received.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "xvfb_session.h"

namespace {

std::string out_path;

void write_atomically(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::rename(tmp.c_str(), path.c_str());
}

void on_changed(GtkTextBuffer* buffer, gpointer) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
  write_atomically(out_path, text);
  g_free(text);
}

gboolean announce(GtkWidget* window, GdkEvent*, gpointer) {
  const unsigned long xid = GDK_WINDOW_XID(gtk_widget_get_window(window));
  write_atomically(out_path + ".ready", std::to_string(xid));
  return FALSE;
}

int run_receiver() {
  const char* out = std::getenv("QUILLET_RECEIVER_OUT");
  if (!out) return 2;
  out_path = out;
  const char* cls = std::getenv("QUILLET_RECEIVER_CLASS");
  if (cls) {
    g_set_prgname(cls);
    gdk_set_program_class(cls);
  }
  if (!gtk_init_check(nullptr, nullptr)) return 3;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const char* title = std::getenv("QUILLET_RECEIVER_TITLE");
  gtk_window_set_title(GTK_WINDOW(window), title ? title : "receiver");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 200);
  GtkWidget* view = gtk_text_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "changed", G_CALLBACK(on_changed),
                   nullptr);
  // Ready once it has the keyboard focus, so nothing typed at it gets lost.
  g_signal_connect(window, "focus-in-event", G_CALLBACK(announce), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}

const int receiver_role = quillet::testing_x11::child_role("receiver", run_receiver);

}  // namespace
