/*
 * Holds the process-wide Desktop pointer. It starts at a built-in object that ignores window and
 * event calls and returns errors for folder and URI requests, so desktop() has a target before
 * set_desktop runs.
 */
#include "platform/desktop.h"

#include <atomic>

namespace quillet::platform {
namespace {
class NullDesktop final : public Desktop {
 public:
  void show_main_window() override {}
  void emit_event(const std::string&, const nlohmann::json&) override {}
  std::expected<std::optional<std::string>, std::string> pick_folder(const std::string&,
                                                                     const std::string&) override {
    return std::unexpected(std::string("no desktop"));
  }
  std::expected<void, LaunchError> open_uri(const std::string&) override {
    return std::unexpected(LaunchError{-1, "no desktop"});
  }
};
NullDesktop null_desktop;
std::atomic<Desktop*> current{&null_desktop};
}  // namespace

Desktop& desktop() { return *current.load(); }
// Null switches back to the built-in object. Ownership stays with the caller.
void set_desktop(Desktop* impl) { current.store(impl ? impl : &null_desktop); }

}  // namespace quillet::platform
