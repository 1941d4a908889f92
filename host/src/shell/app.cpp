// Start-up: configuration and assets, the shortcut facility, the command table, the window,
// the set-up step (bridge server, reveal fallback), then the event loop until the window closes.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "commands/command.h"
#include "commands/handlers.h"
#include "config/embedded.h"
#include "integrations/integrations.h"
#include "config/settings.h"
#include "platform/desktop.h"
#include "shell/gtk_desktop.h"
#include "shell/asset_scheme.h"
#include "shell/bridge.h"
#include "shell/downloads.h"
#include "shell/event_loop.h"
#include "shell/main_window.h"
#include "shell/start_trace.h"

namespace {

using quillet::shell::MainWindow;
using quillet::shell::StartOptions;

constexpr const char* kIdentifier = "com.hadrel.tarnwick";
constexpr auto kRevealFallback = std::chrono::milliseconds(380);

// The page holds every command of the host, so the shipped program only ever loads its own
// compiled-in page: a start page from the command line is accepted only by the test build
// (end-to-end tests load pages of their own, e.g. one that never shows the window).
StartOptions parse_options(int argc, char** argv, bool test_build) {
  StartOptions options;
  options.start_page = std::string(quillet::shell::kStartPage);
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--automation") {
      options.automation = true;
    } else if (arg.starts_with("--start-page=")) {
      const std::string_view page = arg.substr(13);
      if (test_build || page.starts_with("quillet://app/"))
        options.start_page = std::string(page);
      else
        std::fputs("quillet: --start-page accepts only quillet://app/ pages\n", stderr);
    }
  }
  return options;
}

// The web view's storage belongs to this user and application, not to the data directory.
WebKitWebContext* create_context() {
  gchar* data = g_build_filename(g_get_user_data_dir(), kIdentifier, "webview", nullptr);
  gchar* cache = g_build_filename(g_get_user_cache_dir(), kIdentifier, "webview", nullptr);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data, "base-cache-directory", cache, nullptr);
  g_free(data);
  g_free(cache);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // One local page that never navigates: a resource cache and a back-forward page cache only
  // hold memory.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

WebKitWebView* automation_view(WebKitAutomationSession*, gpointer) {
  MainWindow* main = MainWindow::find();
  return main ? main->view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "quillet");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), nullptr);
}

// Runs on the main loop: show, un-minimise and focus only a window nobody has shown yet.
gboolean reveal_if_hidden(gpointer) {
  if (MainWindow* main = MainWindow::find(); main && !main->visible()) main->show();
  return G_SOURCE_REMOVE;
}

// A data folder that fails its checks is reported by the first command that needs it.
void clear_opened_attachments_quietly() {
  try {
    quillet::clear_opened_attachments();
  } catch (const std::exception&) {
  }
}

}  // namespace

int quillet_main(int argc, char** argv, bool test_build) {
  quillet::shell::trace_start("main");
  // 1. Configuration and asset table.
  StartOptions options = parse_options(argc, argv, test_build);
  if (const char* dir = std::getenv("QUILLET_E2E_ASSET_DIR"); test_build && dir && dir[0])
    quillet::set_asset_override_dir(dir);
  // Only looked up here: the page is decompressed once, when the web view asks for it.
  if (quillet::assets::files().empty() || !quillet::has_asset("/index.html")) {
    std::fputs("quillet: the compiled-in page is missing\n", stderr);
    return 1;
  }
  g_set_prgname("quillet");
  g_set_application_name("Quillet");
  gdk_set_allowed_backends("x11");  // global shortcut and typing need X11 (XWayland on Wayland)
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("quillet: cannot open the display\n", stderr);
    return 1;
  }

  quillet::shell::trace_start("gtk ready");

  // 2. The system-wide shortcut facility with its summon handler.
  quillet::install_shortcut_facility();

  // 3. The command table, and the desktop services its commands use.
  (void)quillet::command_table();
  static quillet::shell::GtkDesktop desktop;
  quillet::platform::set_desktop(&desktop);
  // Left by a run that did not end normally.
  clear_opened_attachments_quietly();

  WebKitWebContext* context = create_context();
  quillet::shell::trace_start("web context");
  quillet::shell::register_asset_scheme(context);
  quillet::shell::set_test_surface(
      quillet::shell::test_surface_requested(options.automation, g_getenv("QUILLET_TEST_SURFACE")));
  quillet::shell::handle_downloads(context);
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  quillet::shell::install_bridge(content);
  auto* main = new MainWindow(context, content, options);  // lives until the process ends
  quillet::shell::trace_start_of(main->window(), main->view());
  main->load_start_page();
  quillet::shell::trace_start("page requested");

  // 4. Set-up step.
  quillet::start_bridge_server_thread();
  if (MainWindow::find()) {
    std::thread([] {
      std::this_thread::sleep_for(kRevealFallback);
      g_idle_add(reveal_if_hidden, nullptr);
    }).detach();
  }

  // 5. The event loop, until the window is closed or the process is asked to end; borrowed
  // keycodes are given back on every way out.
  quillet::shell::run_event_loop();
  // Decrypted attachments handed to other programs do not outlive the program.
  clear_opened_attachments_quietly();

  // Other threads (bridge server, typing jobs) must not keep the process alive nor race
  // static destructors.
  std::fflush(nullptr);
  _exit(0);
}
