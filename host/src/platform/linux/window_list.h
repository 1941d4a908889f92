#pragma once
// Top-level windows of the X11 session as the window manager stacks them, and bringing one
// of them to the front.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/typing.h"

typedef struct xdo xdo_t;

namespace quillet::platform::x11 {

using platform::TopWindow;

// Front to back.
std::vector<TopWindow> top_level_windows(xdo_t* xdo);

bool is_active(xdo_t* xdo, std::uint64_t window);
// Restore (if minimised), raise and ask the window manager to activate; true once it is the
// active window.
bool restore_and_activate(xdo_t* xdo, const TopWindow& window);
// Second attempt: raise and set the input focus directly.
bool force_focus(xdo_t* xdo, std::uint64_t window);

// File name of a process image, lower case; empty when it cannot be read.
std::string program_name(pid_t pid);

}  // namespace quillet::platform::x11
