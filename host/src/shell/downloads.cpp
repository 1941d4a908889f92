#include "shell/downloads.h"

#include <filesystem>
#include <system_error>

#include "store/paths.h"

namespace quillet::shell {

namespace {

gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  std::error_code ec;
  std::filesystem::path dir = store::download_dir();
  std::filesystem::create_directories(dir, ec);
  // next_free_path reduces the suggested name to a plain file name first.
  std::filesystem::path target = store::next_free_path(dir, suggested ? suggested : "");
  gchar* uri = target.empty() ? nullptr : g_filename_to_uri(target.c_str(), nullptr, nullptr);
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
}

}  // namespace

void handle_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace quillet::shell
