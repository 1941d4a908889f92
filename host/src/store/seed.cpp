/*
 * Brings a folder's vault files to their current names and fills in built-in texts where nothing
 * is stored. seed_files runs the legacy migration on the data directory and on the program's
 * folder, then writes the demo items and the default vault list only where a file is missing or
 * empty. Write results are ignored, so seeding reports no failure.
 */
#include <nlohmann/json.hpp>

#include "config/embedded.h"
#include "store/fs_util.h"
#include "store/storage.h"

namespace quillet::store {

namespace {
// The data files are kept in the page's form; the stored text is their two-space rendering,
// key order kept, so host and page share one source.
std::string pretty(std::string_view name) {
  // With exceptions switched off, a malformed document comes back as discarded and yields an empty
  // list.
  auto doc = nlohmann::ordered_json::parse(data_file(name), nullptr, false);
  return doc.is_discarded() ? std::string("[]") : doc.dump(2);
}
}  // namespace

const std::string& demo_items_text() {
  static const std::string text = pretty("demo_items.json");
  return text;
}

const std::string& default_vaults_text() {
  static const std::string text = pretty("default_vaults.json");
  return text;
}

std::optional<fs::path> legacy_file_migration(const fs::path& folder) {
  const fs::path oldest = folder / "tessik_vault.json";
  const fs::path older = folder / "quillet_data.json";
  const fs::path current = folder / "vault_items.json";
  if (!is_file(oldest)) return std::nullopt;
  std::error_code ec;
  if (!missing_or_empty(older)) {
    // Data already in `older` wins; the oldest file is set aside under a backup name instead of
    // replacing it.
    fs::rename(oldest, folder / "tessik_vault.migrated.bak", ec);
  } else if (!move_file(oldest, older)) {
    return std::nullopt;
  }
  if (missing_or_empty(current)) {
    if (auto bytes = read_file(older)) {
      auto doc = nlohmann::ordered_json::parse(*bytes, nullptr, false);
      // An array is copied byte for byte. From an object only the list is kept:
      // {"v":1,"items":[7]} is stored as [7], pretty-printed.
      if (doc.is_array()) {
        (void)write_file_atomic(current, *bytes, kVaultFile);
      } else if (doc.is_object() && doc.contains("items") && doc["items"].is_array()) {
        (void)write_file_atomic(
            current,
            doc["items"].dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
            kVaultFile);
      }
    }
  }
  return older;
}

void seed_files() {
  const fs::path dir = data_dir();
  // Must precede the seeding below: the migration fills "vault_items.json" only while it is
  // missing or empty, so demo items written first would keep the old data out.
  legacy_file_migration(dir);
  const fs::path exe = exe_dir();
  std::error_code ec;
  // Skips a second pass when both paths are the same folder; a failed comparison counts as
  // different.
  if (!(fs::equivalent(exe, dir, ec) && !ec)) legacy_file_migration(exe);
  if (missing_or_empty(dir / "vault_items.json")) {
    create_dirs(dir);
    (void)write_file_atomic(dir / "vault_items.json", demo_items_text(), kVaultFile);
  }
  if (missing_or_empty(dir / "vaults.json")) {
    create_dirs(dir);
    (void)write_file_atomic(dir / "vaults.json", default_vaults_text());
  }
}

fs::path vault_file_of_folder(const fs::path& folder) {
  const fs::path current = folder / "vault_items.json";
  if (is_file(current) || !is_file(folder / "quillet_data.json")) return current;
  return folder / "quillet_data.json";
}

}  // namespace quillet::store
