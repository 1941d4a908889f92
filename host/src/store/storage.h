#pragma once
// Internals of the storage commands: program and data directories, the legacy moves and
// migrations, and the built-in seed texts.
#include <filesystem>
#include <optional>
#include <string>

#include "store/paths.h"

namespace quillet::store {

namespace fs = std::filesystem;

// TARNWICK_EXE_DIR when it names something that exists, else the executable's folder.
fs::path exe_dir();
// Roaming application data: $XDG_DATA_HOME, else ~/.local/share, else ".".
fs::path roaming_dir();
// Identifies this copy of the program: launcher path (lower case), mtime seconds and size.
std::string instance_id();

// Moves the files of an older data folder into the current one without losing either side.
void legacy_folder_move(const fs::path& old_dir, const fs::path& new_dir);

// Renames an old "tessik_vault.json" in `folder`; returns "quillet_data.json" when it did.
std::optional<fs::path> legacy_file_migration(const fs::path& folder);

// Makes sure the data directory holds a vault file and a vault list.
void seed_files();

// The folder's "vault_items.json" if it exists or there is no "quillet_data.json", else the latter.
fs::path vault_file_of_folder(const fs::path& folder);

// An optional path argument counts only when non-blank and free of the literal "%APPDATA%".
std::optional<std::string> custom_location(const std::optional<std::string>& arg);

// Built-in texts (two-space pretty JSON, no trailing newline).
const std::string& demo_items_text();
const std::string& default_vaults_text();

}  // namespace quillet::store
