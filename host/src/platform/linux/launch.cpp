/*
 * Opens URIs with the default handler through GIO and turns folder paths into file URIs. Both
 * functions copy GLib's error text into their result before freeing the GError.
 */
#include "platform/linux/launch.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

namespace quillet::platform::linux_desktop {

std::expected<void, LaunchError> launch_default_for_uri(const std::string& uri) {
  GAppLaunchContext* context = nullptr;
  // Without a display the context stays null, which GIO accepts.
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

namespace quillet::platform {

std::expected<std::string, std::string> folder_uri(const std::string& folder) {
  GError* error = nullptr;
  // GLib requires an absolute path here; a relative one returns null and sets the error.
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
  if (!uri) {
    std::string message = error ? error->message : "invalid path";
    if (error) g_error_free(error);
    return std::unexpected(message);
  }
  std::string out(uri);
  g_free(uri);
  return out;
}

}  // namespace quillet::platform
