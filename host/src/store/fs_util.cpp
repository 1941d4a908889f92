#include "store/fs_util.h"

#include <fcntl.h>
#include <glib.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace quillet::store {

namespace {

std::string random_suffix() {
  unsigned char b[6];
  if (RAND_bytes(b, sizeof b) != 1) {
    std::random_device rd;
    for (auto& c : b) c = static_cast<unsigned char>(rd());
  }
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += hex[c >> 4];
    s += hex[c & 15];
  }
  return s;
}

fs::path folder_of(const fs::path& p) {
  fs::path d = p.parent_path();
  return d.empty() ? fs::path(".") : d;
}

// Follows a symlinked target so the rename replaces the file the link points to.
fs::path resolve_target(const fs::path& target) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    fs::path real = fs::weakly_canonical(target, ec);
    if (!ec && !real.empty()) return real;
  }
  return target;
}

bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

void sync_folder(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Opens a fresh temporary file beside `target`; returns its fd and path.
int open_temp_beside(const fs::path& target, unsigned mode, fs::path& tmp, int& err) {
  fs::path dir = folder_of(target);
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Independent of the target name, so long names do not overflow the name limit.
    tmp = dir / (".quillet-" + random_suffix() + ".tmp");
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    err = errno;
    if (err != EEXIST) return -1;
  }
  return -1;
}

// Writes, flushes and closes; on failure removes the temporary file.
bool finish_temp(int fd, const fs::path& tmp, std::string_view bytes, int& err) {
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  if (!ok) err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

std::string errno_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

std::expected<void, std::string> write_file_atomic(const fs::path& target_in,
                                                   std::string_view bytes, unsigned mode,
                                                   bool force_mode) {
  const fs::path target = resolve_target(target_in);
  struct stat st {};
  bool existed = ::stat(target.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) return std::unexpected(errno_text(EISDIR));
  fs::path tmp;
  int err = 0;
  int fd = open_temp_beside(target, force_mode ? mode : (existed ? 0600 : mode), tmp, err);
  if (fd < 0) return std::unexpected(errno_text(err));
  // An existing file keeps its permissions (a user may have tightened them).
  if (existed && !force_mode) ::fchmod(fd, st.st_mode & 07777);
  if (!finish_temp(fd, tmp, bytes, err)) return std::unexpected(errno_text(err));
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(errno_text(err));
  }
  sync_folder(folder_of(target));
  return {};
}

std::expected<void, std::string> write_synced(const fs::path& tmp, std::string_view bytes) {
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(errno_text(errno));
  int err = 0;
  if (!finish_temp(fd, tmp, bytes, err)) return std::unexpected(errno_text(err));
  return {};
}

std::expected<void, std::string> rename_synced(const fs::path& tmp, const fs::path& target) {
  if (::rename(tmp.c_str(), target.c_str()) != 0) return std::unexpected(errno_text(errno));
  sync_folder(folder_of(target));
  return {};
}

CreateResult create_file_exclusive(const fs::path& target, std::string_view bytes,
                                   std::string& error, unsigned mode) {
  fs::path tmp;
  int err = 0;
  int fd = open_temp_beside(target, mode, tmp, err);
  if (fd < 0) {
    error = errno_text(err);
    return CreateResult::Failed;
  }
  if (!finish_temp(fd, tmp, bytes, err)) {
    error = errno_text(err);
    return CreateResult::Failed;
  }
  // link() refuses an existing name, so a file that appeared meanwhile is never replaced.
  int rc = ::link(tmp.c_str(), target.c_str());
  err = errno;
  ::unlink(tmp.c_str());
  if (rc != 0) {
    if (err == EEXIST) return CreateResult::Exists;
    error = errno_text(err);
    return CreateResult::Failed;
  }
  sync_folder(folder_of(target));
  return CreateResult::Created;
}

std::expected<std::string, std::string> read_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text(errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return std::unexpected(errno_text(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::expected<std::string, std::string> read_text_file(const fs::path& path) {
  auto bytes = read_file(path);
  if (!bytes) return bytes;
  std::string bad = utf8_error(*bytes);
  if (!bad.empty()) return std::unexpected("stream did not contain valid UTF-8: " + bad);
  return bytes;
}

std::string utf8_error(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  auto u = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < n) {
    unsigned char c = u(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
      len = 2;
    else if (c == 0xE0)
      len = 3, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC)
      len = 3;
    else if (c == 0xED)
      len = 3, hi = 0x9F;
    else if (c >= 0xEE && c <= 0xEF)
      len = 3;
    else if (c == 0xF0)
      len = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3)
      len = 4;
    else if (c == 0xF4)
      len = 4, hi = 0x8F;
    if (len == 0) return "invalid utf-8 sequence of 1 bytes from index " + std::to_string(i);
    for (size_t k = 1; k < len; ++k) {
      if (i + k >= n) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      unsigned char b = u(i + k);
      unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      if (b < l || b > h)
        return "invalid utf-8 sequence of " + std::to_string(k) + " bytes from index " +
               std::to_string(i);
    }
    i += len;
  }
  return {};
}

bool is_utf8(std::string_view s) { return utf8_error(s).empty(); }

std::size_t utf8_length(std::string_view s) {
  std::size_t count = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string utf8_lower(std::string_view s) {
  if (!is_utf8(s)) return std::string(s);
  gchar* low = g_utf8_strdown(s.data(), static_cast<gssize>(s.size()));
  std::string out(low ? low : "");
  g_free(low);
  return out;
}

std::string trim(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

bool is_blank(std::string_view s) { return trim(s).empty(); }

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
  if (ec || !fs::exists(st)) return true;
  if (!fs::is_regular_file(st)) return false;
  return fs::file_size(p, ec) == 0 && !ec;
}

bool create_dirs(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p, ec);
  return is_dir(p);
}

bool move_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return true;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  fs::remove(from, ec);
  return true;
}

std::string path_text(const fs::path& p) {
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace quillet::store
