#pragma once
// File helpers shared by the storage commands. Every file that holds user data is written
// through write_file_atomic, so a crash leaves either the old or the new content, never a mix.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::store {

namespace fs = std::filesystem;

// Writes `bytes` to a temporary file in the target's folder, flushes it to disk and renames it
// over `target`. A symlinked target is followed, so a user's link into a synced folder stays a
// link. `mode` applies to a new file (an existing file keeps its permissions unless `force_mode`).
// The error is the system's text.
std::expected<void, std::string> write_file_atomic(const fs::path& target, std::string_view bytes,
                                                   unsigned mode = 0666, bool force_mode = false);

// The two halves of an atomic write through a fixed temporary name, for callers that report
// them apart: write and flush `tmp` whole, then rename it over `target` and sync the folder.
std::expected<void, std::string> write_synced(const fs::path& tmp, std::string_view bytes);
std::expected<void, std::string> rename_synced(const fs::path& tmp, const fs::path& target);

// Creates `target` with `bytes` only if no file of that name exists yet (never overwrites).
// Exists reports an existing name; Failed carries the system's text in `error`.
enum class CreateResult { Created, Exists, Failed };
CreateResult create_file_exclusive(const fs::path& target, std::string_view bytes,
                                   std::string& error, unsigned mode = 0666);

// Whole file as bytes; error is the system's text.
std::expected<std::string, std::string> read_file(const fs::path& path);

// Whole file as UTF-8 text; invalid UTF-8 is an error.
std::expected<std::string, std::string> read_text_file(const fs::path& path);

// Empty string when valid, else a description of the first invalid sequence.
std::string utf8_error(std::string_view s);
bool is_utf8(std::string_view s);
// Number of Unicode characters of valid UTF-8 text.
std::size_t utf8_length(std::string_view s);
// Unicode lower case (for keys and identifiers).
std::string utf8_lower(std::string_view s);

std::string trim(std::string_view s);
bool is_blank(std::string_view s);

bool is_file(const fs::path& p);
bool is_dir(const fs::path& p);
// Existing regular file with 0 bytes, or missing.
bool missing_or_empty(const fs::path& p);
bool create_dirs(const fs::path& p);

// Move = rename, else copy and delete the source; false when the file stayed where it was.
bool move_file(const fs::path& from, const fs::path& to);

// Path text with no trailing separator (except the root itself).
std::string path_text(const fs::path& p);

std::string errno_text(int err);

}  // namespace quillet::store
