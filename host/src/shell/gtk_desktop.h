/*
 * Implements platform::Desktop on top of MainWindow and keeps no state of its own, so call it on
 * the main thread, as MainWindow::find() requires.
 */
#pragma once
// Desktop services on GTK/X11, installed by the shell at start.
#include "platform/desktop.h"

namespace quillet::shell {

class GtkDesktop final : public platform::Desktop {
 public:
  void show_main_window() override;
  void emit_event(const std::string& name, const nlohmann::json& payload) override;
  std::expected<std::optional<std::string>, std::string> pick_folder(
      const std::string& initial_dir, const std::string& title) override;
  std::expected<void, platform::LaunchError> open_uri(const std::string& uri) override;
  bool minimize_main_window() override;
  // The value is the state just requested, which the window manager may still have to apply.
  std::optional<bool> toggle_maximize_main_window() override;
  bool main_window_is_maximized() override;
  bool close_main_window() override;
  bool allow_server_certificate(const std::string& host, const std::string& pem) override;
};

}  // namespace quillet::shell
