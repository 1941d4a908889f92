#pragma once
// Opens a URI with the user's default handler through GIO: the handler's command line comes
// from its desktop entry, never from a shell or from the text itself.
#include <expected>
#include <string>

namespace quillet::platform::linux_desktop {

struct LaunchError {
  int code = 0;
  std::string message;
};

std::expected<void, LaunchError> launch_default_for_uri(const std::string& uri);

}  // namespace quillet::platform::linux_desktop
