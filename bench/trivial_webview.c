/* Second yardstick for the start-up benchmark: the smallest WebKitGTK program that shows a window
   of the app's size once a one-line page has loaded in it (the window stays hidden until then, as
   the app's does). What WebKit itself costs before any page of ours runs.
   usage: trivial-webview [uri]: with a URI, shows the window once that page has loaded instead. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
  (void)view;
  if (event == WEBKIT_LOAD_FINISHED) gtk_widget_show(GTK_WIDGET(window));
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(w), 1380, 900);
  g_signal_connect(w, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(w), view);
  gtk_widget_show(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), w);
  if (argc > 1)
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  else
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>Quillet</p>", "about:blank");
  gtk_main();
  return 0;
}
