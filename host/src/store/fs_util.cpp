/*
 * Wraps std::filesystem calls so that the storage commands get plain bools and strings instead of
 * error codes or exceptions for file system errors.
 */
#include "store/fs_util.h"

#include <glib.h>

namespace quillet::store {

std::string utf8_lower(std::string_view s) {
  // g_utf8_strdown needs valid UTF-8; other bytes are returned unchanged.
  if (!is_utf8(s)) return std::string(s);
  gchar* low = g_utf8_strdown(s.data(), static_cast<gssize>(s.size()));
  std::string out(low ? low : "");
  g_free(low);
  return out;
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool missing_or_empty(const fs::path& p) {
  std::error_code ec;
  auto st = fs::status(p, ec);
  // A failed status query counts as missing too.
  if (ec || !fs::exists(st)) return true;
  if (!fs::is_regular_file(st)) return false;
  return fs::file_size(p, ec) == 0 && !ec;
}

bool create_dirs(const fs::path& p) {
  std::error_code ec;
  return base::create_private_dirs(p, ec);
}

bool move_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return true;
  // A rename cannot cross file systems, hence the copy.
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  // The target is complete here, so a source that cannot be deleted still counts as moved.
  fs::remove(from, ec);
  return true;
}

std::string path_text(const fs::path& p) {
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace quillet::store
