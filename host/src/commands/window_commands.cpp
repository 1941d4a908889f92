/*
 * Carries out the page's requests to open links and folders and to control the main window, by
 * passing them to the platform desktop object. Links and folders are first turned into a checked
 * URI, and opening happens only if that step succeeds. Success without a result is answered as
 * JSON null.
 */
#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "base/atomic_file.h"
#include "commands/handlers.h"
#include "platform/desktop.h"
#include "platform/links.h"
#include "store/paths.h"

namespace quillet {

namespace {
const std::string kNoWindow = "主窗口不可用";
}

CommandResult cmd_open_external_url(const Args& args) {
  auto url = platform::checked_external_url(args.req_text("url"));
  if (!url) return std::unexpected(url.error());
  auto opened = platform::desktop().open_uri(*url);
  if (!opened) return std::unexpected(platform::browser_launch_error(opened.error()));
  return json(nullptr);
}

CommandResult cmd_open_system_folder(const Args& args) {
  // The data directory is passed as a callback, so it is worked out only if folder_to_open calls
  // it.
  std::filesystem::path folder =
      platform::folder_to_open(args.text("path"), [] { return store::data_dir(); });
  std::error_code ec;
  base::create_private_dirs(folder, ec);  // a failure shows up when opening
  auto uri = platform::folder_uri(folder.string());
  if (!uri) return std::unexpected(uri.error());
  auto opened = platform::desktop().open_uri(*uri);
  if (!opened) return std::unexpected(opened.error().message);
  return json(nullptr);
}

CommandResult cmd_window_minimize(const Args&) {
  if (!platform::desktop().minimize_main_window()) return std::unexpected(kNoWindow);
  return json(nullptr);
}

CommandResult cmd_window_toggle_maximize(const Args&) {
  auto maximized = platform::desktop().toggle_maximize_main_window();
  // Tests whether there is an answer, not the answer itself: a window that is now unmaximized
  // returns JSON false, not an error.
  if (!maximized) return std::unexpected(kNoWindow);
  return json(*maximized);
}

CommandResult cmd_window_is_maximized(const Args&) {
  // Has no error branch, so the page gets a boolean in every case.
  return json(platform::desktop().main_window_is_maximized());
}

CommandResult cmd_window_close(const Args&) {
  if (!platform::desktop().close_main_window()) return std::unexpected(kNoWindow);
  return json(nullptr);
}

CommandResult cmd_show_main_window(const Args&) {
  platform::desktop().show_main_window();
  return json(nullptr);
}

}  // namespace quillet
