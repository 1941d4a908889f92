#include "platform/linux/launch.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

namespace quillet::platform::linux_desktop {

std::expected<void, LaunchError> launch_default_for_uri(const std::string& uri) {
  GAppLaunchContext* context = nullptr;
  if (GdkDisplay* display = gdk_display_get_default())
    context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
  GError* error = nullptr;
  gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
  if (context) g_object_unref(context);
  if (ok) return {};
  LaunchError out{error ? error->code : -1, error ? error->message : "unknown error"};
  if (error) g_error_free(error);
  return std::unexpected(out);
}

}  // namespace quillet::platform::linux_desktop
