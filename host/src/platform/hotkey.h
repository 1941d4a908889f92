#pragma once
// System-wide key combinations, written in GTK's accelerator grammar ("<Ctrl><Alt>space").
// Main thread only, after the toolkit is initialised. The Linux adapter
// (platform/linux/keybinder_hotkey.cpp) uses libkeybinder on X11.
#include <functional>
#include <string>

namespace quillet::platform::hotkey {

// Starts the facility; false when there is none.
bool init();
// True when the text names a key the system knows.
bool parses(const std::string& keystring);
// Registers the combination; false when the system refused it (another program holds it).
bool bind(const std::string& keystring, std::function<void()> on_press);
void unbind(const std::string& keystring);

}  // namespace quillet::platform::hotkey
