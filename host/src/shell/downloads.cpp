#include "shell/downloads.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "base/atomic_file.h"
#include "commands/command.h"
#include "store/paths.h"

namespace quillet::shell {

namespace {

gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  std::error_code ec;
  std::filesystem::path dir;
  try {
    dir = store::download_dir();
  } catch (const CommandFailure& e) {  // the data folder failed its ownership check
    g_warning("%s", e.what());
    webkit_download_cancel(download);
    return TRUE;
  }
  base::create_private_dirs(dir, ec);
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

// Downloads are the page's exports (plain CSV/JSON among them): private to the user from the
// moment the file exists, whatever the umask.
void make_private(WebKitDownload* download) {
  const gchar* uri = webkit_download_get_destination(download);
  gchar* path = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
  if (path) ::chmod(path, 0600);
  g_free(path);
}

void on_created_destination(WebKitDownload* download, gchar*, gpointer) { make_private(download); }
void on_finished(WebKitDownload* download, gpointer) { make_private(download); }

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
  g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void handle_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace quillet::shell
