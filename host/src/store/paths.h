#pragma once
// Folders of the data directory that other parts of the host need.
#include <filesystem>
#include <string>

namespace quillet::store {

// The data directory (resolved, created and seeded on first use).
std::filesystem::path data_dir();

// The folder into which attachments and the web view's downloads are saved.
std::filesystem::path download_dir();

// First free path for `filename` in `dir`: the name itself, else "name (1).ext", "name (2).ext", ...
// Empty path when too many files of that name exist.
std::filesystem::path next_free_path(const std::filesystem::path& dir, const std::string& filename);

}  // namespace quillet::store
