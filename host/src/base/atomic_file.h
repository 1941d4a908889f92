#pragma once
// Whole-file reads and crash-safe writes. Every file that holds user data is written through
// write_file_atomic: a crash leaves either the old or the new content, never a mix.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quillet::base {

namespace fs = std::filesystem;

// Writes `bytes` to a temporary file in the target's folder, flushes it to disk and renames it
// over `target`. A symlinked target is followed, so a user's link into a synced folder stays a
// link. `mode` applies to a new file (an existing file keeps its permissions unless
// `force_mode`). The error is the system's text.
Result<void> write_file_atomic(const fs::path& target, std::string_view bytes,
                               unsigned mode = 0666, bool force_mode = false);

// The two halves of an atomic write through a fixed temporary name, for callers that report
// them apart: write and flush `tmp` whole (0600), then rename it over `target` and sync the
// folder.
Result<void> write_synced(const fs::path& tmp, std::string_view bytes);
Result<void> rename_synced(const fs::path& tmp, const fs::path& target);

// Creates `target` with `bytes` only if no file of that name exists yet (never overwrites).
// Exists reports an existing name; Failed carries the system's text in `error`.
enum class CreateResult { Created, Exists, Failed };
CreateResult create_file_exclusive(const fs::path& target, std::string_view bytes,
                                   std::string& error, unsigned mode = 0666);

// Whole file as bytes; the error is the system's text.
Result<std::string> read_file(const fs::path& path);

// Whole file as UTF-8 text; invalid UTF-8 is an error
// ("stream did not contain valid UTF-8: <where>").
Result<std::string> read_text_file(const fs::path& path);

}  // namespace quillet::base
