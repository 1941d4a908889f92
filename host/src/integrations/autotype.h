#pragma once
// Types credentials into another application (normally the user's browser) with synthesised
// keystrokes, after opening the site or bringing the browser window forward.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::autotype {

inline constexpr const char* kRefusedAddress = "仅支持 http/https 协议的网址跳转与自动填充";
inline constexpr const char* kWaylandRefusal =
    "当前为 Wayland 会话，系统不允许模拟键盘输入，无法自动填充；请改用复制粘贴";
inline constexpr const char* kNoDisplay = "无法连接 X11 显示服务，自动填充不可用；请改用复制粘贴";

struct Request {
  std::string url, username, password;
  std::string sequence = "switch_full";
  std::optional<std::uint64_t> delay_ms;  // as passed in, before clamping
  bool skip_open = false;
};

// Runs the command: checks, raises the extension's suppression deadline, opens or activates,
// then starts the typing thread and returns at once.
std::expected<void, std::string> start(const Request& request);

std::chrono::milliseconds effective_delay(std::string_view sequence,
                                          std::optional<std::uint64_t> delay_ms);
std::uint64_t suppression_until(std::uint64_t now_ms, std::optional<std::uint64_t> delay_ms);

// One event of a typing job, for the job's plan and its tests.
struct Step {
  enum Kind { Wait, ReleaseModifiers, Type, Tab, Enter } kind;
  std::chrono::milliseconds ms{0};  // Wait: duration; Tab/Enter: hold time
  std::string text;                 // Type
  bool operator==(const Step&) const = default;
};
std::vector<Step> plan(std::string_view sequence, const std::string& username,
                       const std::string& password, std::chrono::milliseconds delay);

// --- choosing the window to type into --------------------------------------------------

struct WindowInfo {
  std::uint64_t id = 0;
  long pid = 0;
  std::string program;        // process image file name, lower case
  std::string instance, cls;  // X11 WM_CLASS
  std::string title;
  bool visible = true, minimised = false, has_owner = false, tool = false;
};

// Windows front to back; the index of the window to activate, if any.
std::optional<std::size_t> choose_target(const std::vector<WindowInfo>& windows, long own_pid);

// Brings the browser (or the best other window) to the front, else returns to the previous
// window with Alt+Tab. Does nothing without an X display.
void activate_target_window();

bool wayland_session();

// Program shutdown: stops typing and gives every borrowed keycode back. Call once, on the main
// thread, after the event loop has ended.
void shutdown();

}  // namespace quillet::autotype
