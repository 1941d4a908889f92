#pragma once
// Opens a URI with the user's default handler through GIO: the handler's command line comes
// from its desktop entry, never from a shell or from the text itself.
#include <expected>
#include <string>

#include "platform/desktop.h"

namespace quillet::platform::linux_desktop {

using platform::LaunchError;

std::expected<void, LaunchError> launch_default_for_uri(const std::string& uri);

}  // namespace quillet::platform::linux_desktop
