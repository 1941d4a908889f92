/*
 * Forwards window requests to the single MainWindow, looked up again on every call because it is
 * null before the window is built and after it is destroyed. Without a window, showing and
 * emitting do nothing and the other window calls answer false or nullopt. The folder dialog and
 * opening a URI work without one.
 */
#include "shell/gtk_desktop.h"

#include <gtk/gtk.h>

#include "platform/linux/launch.h"
#include "shell/main_window.h"

namespace quillet::shell {

void GtkDesktop::show_main_window() {
  if (auto* main = MainWindow::find()) main->show();
}

void GtkDesktop::emit_event(const std::string& name, const nlohmann::json& payload) {
  if (auto* main = MainWindow::find()) main->emit_event(name, payload);
}

// The dialog spins the main loop while it is open; page messages that arrive meanwhile wait in
// the command queue, which this command holds.
std::expected<std::optional<std::string>, std::string> GtkDesktop::pick_folder(
    const std::string& initial_dir, const std::string& title) {
  auto* main = MainWindow::find();
  // With no window the dialog simply has no parent.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.empty() ? "选择文件夹" : title.c_str(), main ? main->window() : nullptr,
      GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "选择", "取消");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // A start folder that is missing or is not a directory is skipped, and the chooser picks its own
  // starting place.
  if (!initial_dir.empty() && g_file_test(initial_dir.c_str(), G_FILE_TEST_IS_DIR))
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), initial_dir.c_str());
  gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser));
  // Cancelling leaves this empty, so the caller gets a success holding nullopt, not an error.
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
      chosen = name;
      g_free(name);
    }
  }
  g_object_unref(chooser);
  return chosen;
}

std::expected<void, platform::LaunchError> GtkDesktop::open_uri(const std::string& uri) {
  return platform::linux_desktop::launch_default_for_uri(uri);
}

bool GtkDesktop::minimize_main_window() {
  auto* main = MainWindow::find();
  if (!main) return false;
  main->minimize();
  return true;
}

std::optional<bool> GtkDesktop::toggle_maximize_main_window() {
  auto* main = MainWindow::find();
  // nullopt keeps "no window" apart from false, which means the window was just asked to
  // unmaximize.
  if (!main) return std::nullopt;
  return main->toggle_maximize();
}

bool GtkDesktop::main_window_is_maximized() {
  auto* main = MainWindow::find();
  return main ? main->is_maximized() : false;
}

bool GtkDesktop::close_main_window() {
  auto* main = MainWindow::find();
  if (!main) return false;
  // GTK only queues the close request here, so true means requested, not yet gone.
  main->close();
  return true;
}

// Allowed for the web view's whole network session: every request of the page to that host.
bool GtkDesktop::allow_server_certificate(const std::string& host, const std::string& pem) {
  auto* main = MainWindow::find();
  if (!main) return false;
  GError* err = nullptr;
  // Length -1 reads up to the terminating NUL; text that does not parse as PEM returns false and
  // allows nothing.
  GTlsCertificate* cert = g_tls_certificate_new_from_pem(pem.c_str(), -1, &err);
  if (!cert) {
    g_clear_error(&err);
    return false;
  }
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(main->view()), cert,
                                                    host.c_str());
  // The web context holds its own reference, so ours is dropped.
  g_object_unref(cert);
  return true;
}

}  // namespace quillet::shell
