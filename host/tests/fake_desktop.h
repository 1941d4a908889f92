/*
 * Lets tests run commands without a window system: calls are appended to vectors, and answers come
 * from fields a test can change beforehand. The constructor installs the object as the process's
 * desktop and the destructor passes nullptr, so keep one alive at a time and let it outlive the
 * commands under test.
 */
#pragma once
// Stands in for the GTK shell's desktop services and records what the commands asked of it.
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace quillet::testing_env {

class FakeDesktop final : public platform::Desktop {
 public:
  FakeDesktop() { platform::set_desktop(this); }
  ~FakeDesktop() override { platform::set_desktop(nullptr); }

  void show_main_window() override {}
  void emit_event(const std::string& name, const nlohmann::json& payload) override {
    events.push_back({name, payload});
  }
  std::expected<std::optional<std::string>, std::string> pick_folder(
      const std::string& initial, const std::string& title) override {
    picks.push_back({initial, title});
    return pick_answer;
  }
  std::expected<void, platform::LaunchError> open_uri(const std::string& uri) override {
    opened.push_back(uri);
    return open_answer;
  }

  bool allow_server_certificate(const std::string& host, const std::string& pem) override {
    allowed_certificates.push_back({host, pem});
    return true;
  }

  struct Allowed {
    std::string host, pem;
  };
  std::vector<Allowed> allowed_certificates;
  struct Pick {
    std::string initial, title;
  };
  struct Event {
    std::string name;
    nlohmann::json payload;
  };
  std::vector<Pick> picks;
  std::vector<Event> events;
  std::vector<std::string> opened;
  // By default the picker succeeds without a folder, and open_answer, being default-constructed,
  // means success; assign std::unexpected to either to play a failure.
  std::expected<std::optional<std::string>, std::string> pick_answer = std::optional<std::string>();
  std::expected<void, platform::LaunchError> open_answer;
};

}  // namespace quillet::testing_env
