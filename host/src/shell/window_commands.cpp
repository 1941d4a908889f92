/*
 * Implements the page's commands for links, folders and window control. Each turns its outcome
 * into a CommandResult: a JSON value on success, null where there is nothing to report, or a
 * message for the page. Links and folders open through the desktop interface, while most window
 * commands act on the MainWindow directly.
 */
#include <fmt/format.h>
#include <glib.h>

#include <filesystem>
#include <system_error>

#include "base/atomic_file.h"
#include "lib/handlers.h"
#include "platform/desktop.h"
#include "platform/linux/launch.h"
#include "shell/links.h"
#include "shell/main_window.h"
#include "store/paths.h"

namespace quillet {

namespace {
const std::string kNoWindow = "主窗口不可用";
}

CommandResult cmd_open_external_url(const Args& args) {
  // The scheme check comes before the desktop call, so a rejected address is never launched and
  // the page gets the reason.
  auto url = shell::checked_external_url(args.req_text("url"));
  if (!url) return std::unexpected(url.error());
  auto opened = platform::desktop().open_uri(*url);
  if (!opened) return std::unexpected(shell::browser_launch_error(opened.error()));
  return json(nullptr);
}

CommandResult cmd_open_system_folder(const Args& args) {
  // The data folder is looked up only when the path is absent or blank; a path to an existing file
  // opens its parent folder.
  std::filesystem::path folder = shell::folder_to_open(args.text("path"), [] { return store::data_dir(); });
  std::error_code ec;
  base::create_private_dirs(folder, ec);  // a failure shows up when opening
  GError* error = nullptr;
  // The launcher takes a URI, so the path is converted and escaped first; this fails for a path
  // that is not absolute.
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
  if (!uri) {
    std::string message = error ? error->message : "invalid path";
    if (error) g_error_free(error);
    return std::unexpected(message);
  }
  auto opened = platform::desktop().open_uri(uri);
  // The URI is released before the result is tested, so both outcomes free it.
  g_free(uri);
  if (!opened) return std::unexpected(opened.error().message);
  return json(nullptr);
}

CommandResult cmd_window_minimize(const Args&) {
  auto* main = shell::MainWindow::find();
  if (!main) return std::unexpected(kNoWindow);
  main->minimize();
  return json(nullptr);
}

CommandResult cmd_window_toggle_maximize(const Args&) {
  auto* main = shell::MainWindow::find();
  if (!main) return std::unexpected(kNoWindow);
  return json(main->toggle_maximize());
}

CommandResult cmd_window_is_maximized(const Args&) {
  auto* main = shell::MainWindow::find();
  // A missing window counts as not maximized here, unlike the toggle, which returns an error.
  return json(main ? main->is_maximized() : false);
}

CommandResult cmd_window_close(const Args&) {
  auto* main = shell::MainWindow::find();
  if (!main) return std::unexpected(kNoWindow);
  main->close();
  return json(nullptr);
}

CommandResult cmd_show_main_window(const Args&) {
  platform::desktop().show_main_window();
  return json(nullptr);
}

}  // namespace quillet
