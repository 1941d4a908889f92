#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/crypto.h"
#include "base/text.h"

namespace quillet::base {

bool is_own_symlink(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid == ::geteuid();
}

namespace {

fs::path folder_of(const fs::path& p) {
  fs::path d = p.parent_path();
  return d.empty() ? fs::path(".") : d;
}

// Follows a symlinked target so the rename replaces the file the link points to; a link of
// another user is not followed (the rename replaces the link itself).
fs::path resolve_target(const fs::path& target) {
  std::error_code ec;
  if (is_own_symlink(target)) {
    fs::path real = fs::weakly_canonical(target, ec);
    if (!ec && !real.empty()) return real;
  }
  return target;
}

bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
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
    tmp = dir / (".quillet-" + random_hex(6) + ".tmp");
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

Result<void> write_file_atomic(const fs::path& target_in, std::string_view bytes,
                               const WriteOptions& options) {
  const fs::path target = options.follow_link ? resolve_target(target_in) : target_in;
  struct stat st {};
  // lstat: a link left in place of the file is not a file whose permissions we keep.
  const bool existed = ::lstat(target.c_str(), &st) == 0 && !S_ISLNK(st.st_mode);
  if (existed && S_ISDIR(st.st_mode)) return std::unexpected(Error::from_errno(EISDIR));
  const bool keep_mode = existed && S_ISREG(st.st_mode) && !options.force_mode;
  const unsigned mode = (keep_mode ? (st.st_mode & 07777) : options.mode) & ~options.strip & 07777;
  fs::path tmp;
  int err = 0;
  int fd = open_temp_beside(target, 0600, tmp, err);
  if (fd < 0) return std::unexpected(Error::from_errno(err));
  // Set explicitly: the creation mode passes through the umask, a kept mode must not.
  ::fchmod(fd, mode);
  if (!finish_temp(fd, tmp, bytes, err)) return std::unexpected(Error::from_errno(err));
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(Error::from_errno(err));
  }
  sync_folder(folder_of(target));
  return {};
}

bool create_private_dirs(const fs::path& dir, std::error_code& ec) {
  ec.clear();
  if (dir.empty()) return false;
  fs::path path;
  for (const auto& part : dir) {
    path /= part;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      ec.assign(errno, std::generic_category());
      // A missing parent we may not create (e.g. "/home") may still exist for stat.
      if (errno != EACCES && errno != EPERM && errno != EROFS) return false;
    }
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    ec.clear();
    return true;
  }
  if (!ec) ec.assign(ENOTDIR, std::generic_category());
  return false;
}

Result<void> write_synced(const fs::path& tmp, std::string_view bytes) {
  // The name is fixed and known: whatever sits there (a leftover, or a link planted to send
  // the write elsewhere) goes, and the file is created anew.
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(Error::from_errno(errno));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(Error::from_errno(errno));
  int err = 0;
  if (!finish_temp(fd, tmp, bytes, err)) return std::unexpected(Error::from_errno(err));
  return {};
}

Result<void> rename_synced(const fs::path& tmp, const fs::path& target) {
  if (::rename(tmp.c_str(), target.c_str()) != 0) return std::unexpected(Error::from_errno(errno));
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

Result<std::string> read_file(const fs::path& path, Links links) {
  const bool follow =
      links == Links::Follow || (links == Links::FollowOwned && is_own_symlink(path));
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return std::unexpected(Error::from_errno(errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return std::unexpected(Error::from_errno(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

Result<std::string> read_text_file(const fs::path& path, Links links) {
  auto bytes = read_file(path, links);
  if (!bytes) return bytes;
  std::string bad = utf8_error(*bytes);
  if (!bad.empty()) return std::unexpected(Error("stream did not contain valid UTF-8: " + bad));
  return bytes;
}

}  // namespace quillet::base
