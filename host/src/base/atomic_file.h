#pragma once
// Whole-file reads and crash-safe writes. Every file that holds user data is written through
// write_file_atomic: a crash leaves either the old or the new content, never a mix.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/error.h"

namespace quillet::base {

namespace fs = std::filesystem;

// How write_file_atomic treats the file it replaces.
struct WriteOptions {
  // Permissions of a new file. An existing regular file keeps its own (a user may have
  // tightened them) unless `force_mode`.
  unsigned mode = 0600;
  bool force_mode = false;
  // Bits taken away from an existing file's permissions as well (e.g. 0007: never readable by
  // others, whatever the file had).
  unsigned strip = 0;
  // A symlink in place of the target is normally replaced by the new file, so a link planted
  // where the program keeps its own files never redirects a write. A file the user may have
  // linked on purpose (the vault file into a synced folder) follows the link instead, so the
  // link stays a link; but only a link the user owns: one made by another user is replaced.
  bool follow_link = false;
};

// Writes `bytes` to a temporary file in the target's folder, flushes it to disk and renames it
// over `target`. The error is the system's text.
Result<void> write_file_atomic(const fs::path& target, std::string_view bytes,
                               const WriteOptions& options = {});

// Creates `dir` and its missing parents, each new one private to the user (0700); folders that
// exist already are left as they are. True when `dir` is a folder afterwards.
bool create_private_dirs(const fs::path& dir, std::error_code& ec);

// The two halves of an atomic write through a fixed temporary name, for callers that report
// them apart: write and flush `tmp` whole as a new 0600 file (a leftover `tmp`, or a link in
// its place, is removed first, never written through), then rename it over `target` and sync
// the folder.
Result<void> write_synced(const fs::path& tmp, std::string_view bytes);
Result<void> rename_synced(const fs::path& tmp, const fs::path& target);

// Creates `target` with `bytes` only if no file of that name exists yet (never overwrites).
// Exists reports an existing name; Failed carries the system's text in `error`.
enum class CreateResult { Created, Exists, Failed };
CreateResult create_file_exclusive(const fs::path& target, std::string_view bytes,
                                   std::string& error, unsigned mode = 0600);

// How a read treats a symlink at the path itself (links in the folders above are followed).
enum class Links {
  Follow,
  Refuse,       // opened with O_NOFOLLOW: a link fails with the system's ELOOP text
  FollowOwned,  // followed only when the link belongs to this user, else refused
};

// Whole file as bytes; the error is the system's text.
Result<std::string> read_file(const fs::path& path, Links links = Links::Follow);

// Whole file as UTF-8 text; invalid UTF-8 is an error
// ("stream did not contain valid UTF-8: <where>").
Result<std::string> read_text_file(const fs::path& path, Links links = Links::Follow);

// True when `path` is a symlink that this user (the effective user) owns.
bool is_own_symlink(const fs::path& path);

}  // namespace quillet::base
