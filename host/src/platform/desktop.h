#pragma once
// Desktop services that commands outside the shell need. The GTK shell installs the real
// implementation at start; unit tests install their own.
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quillet::platform {

// Why the default handler could not be started: the system's error code and text.
struct LaunchError {
  int code = 0;
  std::string message;
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Show, un-minimise and focus the main window; failures are ignored. Main thread only.
  virtual void show_main_window() = 0;
  // Sends an event to the page (delivered to listen(name, handler)). Main thread only.
  virtual void emit_event(const std::string& name, const nlohmann::json& payload) = 0;
  // Modal folder chooser over the main window. nullopt when cancelled.
  virtual std::expected<std::optional<std::string>, std::string> pick_folder(
      const std::string& initial_dir, const std::string& title) = 0;
  // Opens a URI (http(s), mailto, file://) with the user's default handler; no shell involved.
  virtual std::expected<void, LaunchError> open_uri(const std::string& uri) = 0;

  // The main window's own controls. False (nullopt) when there is no main window; main thread
  // only. Desktops without a window keep these defaults.
  virtual bool minimize_main_window() { return false; }
  // Whether the window is maximised after the call.
  virtual std::optional<bool> toggle_maximize_main_window() { return std::nullopt; }
  virtual bool main_window_is_maximized() { return false; }
  virtual bool close_main_window() { return false; }

  // Lets the web view accept exactly this certificate (PEM) from `host` (no IPv6 brackets),
  // once the host itself has checked it against QUILLET_CA_FILE. False when it could not.
  virtual bool allow_server_certificate(const std::string& host, const std::string& pem) {
    (void)host;
    (void)pem;
    return false;
  }
};

// A local folder as a file:// URI for open_uri; the error is the system's text.
std::expected<std::string, std::string> folder_uri(const std::string& folder);

// The installed implementation; a do-nothing one until the shell installs its own.
Desktop& desktop();
void set_desktop(Desktop* impl);

}  // namespace quillet::platform
