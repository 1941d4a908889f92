/*
 * Places the data directory under $HOME/.local/share, or under /tmp when HOME is unset, and
 * derives the download folder from it.
 */
#include <cstdlib>

#include "store/paths.h"

namespace quillet::store {
std::filesystem::path data_dir() {
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/tmp") / ".local/share/Quillet-data";
}
std::filesystem::path download_dir() { return data_dir() / "downloads"; }
std::filesystem::path next_free_path(const std::filesystem::path& dir, const std::string& filename) {
  return dir / filename;
}
}  // namespace quillet::store
