#pragma once
// File helpers shared by the storage commands. Every file that holds user data is written
// through base::write_file_atomic, so a crash leaves either the old or the new content.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/atomic_file.h"
#include "base/text.h"

namespace quillet::store {

namespace fs = std::filesystem;

// Moved to quillet_base; kept visible here under their old names for the storage code.
using base::create_file_exclusive;
using base::create_private_dirs;
using base::CreateResult;
using base::errno_text;
using base::is_utf8;
using base::rename_synced;
using base::WriteOptions;
// The storage commands trim paths and ids at ASCII white space only (as they always have).
inline std::string trim(std::string_view s) { return base::trim_ascii_whitespace(s); }
inline bool is_blank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;  // no copy of a long text
}
using base::utf8_error;
using base::utf8_length;
using base::write_file_atomic;
using base::write_synced;

// Reads of the host's own files never follow a symlink in place of the file (O_NOFOLLOW): a
// link planted there must not make the host read, and then hand on or rewrite, another file.
inline base::Result<std::string> read_file(const fs::path& p) {
  return base::read_file(p, base::Links::Refuse);
}
inline base::Result<std::string> read_text_file(const fs::path& p) {
  return base::read_text_file(p, base::Links::Refuse);
}
// The vault file alone may be a link the user made (into a synced folder): followed when the
// user owns the link, as its writes are (kVaultFile).
inline base::Result<std::string> read_vault_text(const fs::path& p) {
  return base::read_text_file(p, base::Links::FollowOwned);
}

// Writes of the vault file follow a symlink the user put in its place (e.g. into a synced
// folder) when the user owns the link; every other file the host writes replaces a link
// instead of writing through it.
inline constexpr WriteOptions kVaultFile{.follow_link = true};

// Unicode lower case (for keys and identifiers).
std::string utf8_lower(std::string_view s);

bool is_file(const fs::path& p);
bool is_dir(const fs::path& p);
// Existing regular file with 0 bytes, or missing.
bool missing_or_empty(const fs::path& p);
// Creates missing folders private to the user (0700); true when `p` is a folder afterwards.
bool create_dirs(const fs::path& p);

// Move = rename, else copy and delete the source; false when the file stayed where it was.
bool move_file(const fs::path& from, const fs::path& to);

// Path text with no trailing separator (except the root itself).
std::string path_text(const fs::path& p);

}  // namespace quillet::store
