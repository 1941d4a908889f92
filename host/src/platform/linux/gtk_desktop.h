#pragma once
// Desktop services on GTK/X11, installed by the shell at start.
#include "platform/desktop.h"

namespace quillet::platform::linux_desktop {

class GtkDesktop final : public Desktop {
 public:
  void show_main_window() override;
  void emit_event(const std::string& name, const nlohmann::json& payload) override;
  std::expected<std::optional<std::string>, std::string> pick_folder(const std::string& initial_dir,
                                                                     const std::string& title) override;
  std::expected<void, LaunchError> open_uri(const std::string& uri) override;
};

}  // namespace quillet::platform::linux_desktop
