#pragma once
// The one system-wide shortcut that summons the main window with its quick-search panel.
#include <expected>
#include <string>
#include <string_view>

namespace quillet::shortcut {

inline constexpr const char* kStateBroken = "快捷键状态异常，请重启软件";

// "Ctrl+Alt+Space" -> "<Ctrl><Alt>space"; the error is the reason, in words for the user.
std::expected<std::string, std::string> to_keybinder(std::string_view accelerator);

// Main thread, after gtk_init.
void install();
// Replaces the registered shortcut; answers the text now registered, "" when off.
std::expected<std::string, std::string> set(std::string_view accelerator);
// What runs on a key press of the shortcut.
void summon();

std::string current();
void poison_for_testing();

}  // namespace quillet::shortcut
