// The page's vault file: where it lives, how it is read back, and the writes that go with a save
// (vault list, mirror copy).
#include <fmt/format.h>

#include "commands/handlers.h"
#include "store/fs_util.h"
#include "store/storage.h"

namespace quillet {

using namespace quillet::store;

namespace {

bool ends_with_separator(const std::string& p) {
  return !p.empty() && (p.back() == '/' || p.back() == '\\');
}

// The folder a path names when the caller means a folder.
fs::path as_folder(const std::string& p) {
  std::string s = p;
  while (s.size() > 1 && ends_with_separator(s)) s.pop_back();
  return fs::path(s);
}

fs::path parent_or_data_dir(const fs::path& p) {
  fs::path parent = p.parent_path();
  return parent.empty() ? data_dir() : parent;
}

}  // namespace

CommandResult cmd_get_local_storage_info(const Args&) {
  seed_files();
  const fs::path dir = data_dir();
  json info = json::object();
  info["exe_dir"] = path_text(exe_dir());
  info["data_dir"] = path_text(dir);
  info["vault_file_path"] = path_text(dir / "vault_items.json");
  info["exe_instance_id"] = instance_id();
  return info;
}

CommandResult cmd_load_local_vault_json(const Args& args) {
  seed_files();
  fs::path file;
  if (auto custom = custom_location(args.text("customPath"))) {
    fs::path p(*custom);
    if (is_dir(p)) {
      legacy_file_migration(p);
      file = vault_file_of_folder(p);
    } else if (as_folder(*custom).filename() == "tessik_vault.json") {
      fs::path parent = as_folder(*custom).parent_path();
      if (parent.empty()) {
        file = p;
      } else {
        legacy_file_migration(parent);
        file = parent / "quillet_data.json";
      }
    } else {
      file = p;
    }
  } else {
    file = data_dir() / "vault_items.json";
  }
  std::error_code ec;
  if (!fs::exists(file, ec)) return demo_items_text();
  auto text = read_vault_text(file);
  if (!text) return std::unexpected(fmt::format("读取本地数据文件失败: {}", text.error()));
  return *text;
}

CommandResult cmd_save_local_vault_json(const Args& args) {
  // A view into the arguments: the envelope is written from where the bridge put it.
  std::optional<std::string_view> payload;
  for (const char* name : {"dataJson", "jsonData", "content"}) {
    if (auto v = args.text_view(name)) {
      payload = v;
      break;
    }
  }
  if (payload && is_blank(*payload)) payload.reset();

  seed_files();

  fs::path target;
  if (auto custom = custom_location(args.text("customPath"))) {
    if (is_dir(*custom) || ends_with_separator(*custom)) {
      fs::path folder = as_folder(*custom);
      create_dirs(folder);
      target = folder / "vault_items.json";
    } else {
      target = fs::path(*custom);
      if (!target.parent_path().empty()) create_dirs(target.parent_path());
    }
  } else {
    target = data_dir() / "vault_items.json";
  }
  if (!target.parent_path().empty()) create_dirs(target.parent_path());

  if (payload) {
    if (auto w = write_file_atomic(target, *payload, kVaultFile); !w)
      return std::unexpected(
          fmt::format("写入本地存储文件失败 ({}): {}", path_text(target), w.error()));
  } else if (missing_or_empty(target)) {
    // Without data an existing vault file is never replaced; a missing one gets the seed.
    if (auto w = write_file_atomic(target, demo_items_text(), kVaultFile); !w)
      return std::unexpected(
          fmt::format("写入本地存储文件失败 ({}): {}", path_text(target), w.error()));
  }

  const fs::path list = parent_or_data_dir(target) / "vaults.json";
  if (auto vaults = args.text("vaultsJson"); vaults && !is_blank(*vaults)) {
    (void)write_file_atomic(list, *vaults);
  } else if (std::error_code ec; !fs::exists(fs::symlink_status(list, ec))) {
    (void)write_file_atomic(list, default_vaults_text());
  }

  // The mirror never receives a seed: it may hold the user's vault from another machine.
  if (auto mirror = args.text("mirrorPath"); payload && mirror && !is_blank(*mirror)) {
    const std::string m = trim(*mirror);
    fs::path mp(m);
    if (is_dir(mp) || ends_with_separator(m) || !as_folder(m).has_extension()) {
      fs::path folder = as_folder(m);
      if (create_dirs(folder))
        (void)write_file_atomic(folder / "vault_items.json", *payload, kVaultFile);
    } else {
      if (!mp.parent_path().empty()) create_dirs(mp.parent_path());
      (void)write_file_atomic(mp, *payload, kVaultFile);
    }
  }
  return path_text(target);
}

}  // namespace quillet
