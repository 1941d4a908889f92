// Small JSON texts the page keeps beside the vault: vault list, identity presets and the
// protected client session.
#include <fmt/format.h>

#include "commands/handlers.h"
#include "platform/desktop.h"
#include "store/crypto_util.h"
#include "store/fs_util.h"
#include "store/session_protect.h"
#include "store/storage.h"

namespace quillet {

using namespace quillet::store;

namespace {

// A missing file gives null and a failed read gives an error that starts with `message`, so
// callers can tell "nothing saved yet" from trouble.
CommandResult load_optional_text(const fs::path& file, std::string_view message) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return nullptr;
  auto text = read_text_file(file);
  if (!text) return std::unexpected(fmt::format("{}: {}", message, text.error()));
  return *text;
}

std::string file_uri(const fs::path& folder) {
  std::error_code ec;
  // A file URI needs an absolute path. The normalising is purely textual: "/a/b/../c" becomes
  // "/a/c" without looking at the disk, so symbolic links are not resolved.
  fs::path abs = fs::absolute(folder, ec).lexically_normal();
  auto uri = platform::folder_uri(abs.string());
  return uri ? *uri : "file://" + abs.string();
}

}  // namespace

CommandResult cmd_save_vault_configs(const Args& args) {
  // Without "vaultsJson" the built-in vault list is written, replacing whatever list the folder
  // held.
  const std::string content = args.text("vaultsJson").value_or(default_vaults_text());
  fs::path folder;
  // A blank "targetDir" counts as absent, and surrounding blanks are trimmed off before it is used
  // as a path.
  if (auto t = args.text("targetDir"); t && !is_blank(*t))
    folder = trim(*t);
  else
    folder = data_dir();
  create_dirs(folder);
  const fs::path file = folder / "vaults.json";
  if (auto w = write_file_atomic(file, content); !w)
    return std::unexpected(fmt::format("保存保管库配置失败: {}", w.error()));
  return path_text(file);
}

CommandResult cmd_load_identity_presets_json(const Args&) {
  return load_optional_text(data_dir() / "identity_presets.json", "读取常用身份预设失败");
}

CommandResult cmd_save_identity_presets_json(const Args& args) {
  const fs::path file = data_dir() / "identity_presets.json";
  // Absent presets are stored as an empty object, so a later load returns "{}" rather than null.
  if (auto w = write_file_atomic(file, args.text("presetsJson").value_or("{}")); !w)
    return std::unexpected(fmt::format("保存常用身份预设失败: {}", w.error()));
  return path_text(file);
}

// Accepts two forms of the file, told apart by the first non-blank byte: "{" means plain JSON, and
// anything else is handed to unprotect_session, whose format starts with "QLSESS1".
CommandResult cmd_load_client_session_json(const Args&) {
  constexpr std::string_view message = "读取本地客户端会话配置失败";
  const fs::path file = data_dir() / "client_session.json";
  std::error_code ec;
  if (!fs::exists(file, ec)) return nullptr;
  auto bytes = read_file(file);
  if (!bytes) return std::unexpected(fmt::format("{}: {}", message, bytes.error()));
  // A plain file of an earlier version; the next save protects it.
  if (size_t first = bytes->find_first_not_of(" \t\r\n\f\v");
      first != std::string::npos && (*bytes)[first] == '{') {
    if (auto bad = utf8_error(*bytes); !bad.empty())
      return std::unexpected(
          fmt::format("{}: stream did not contain valid UTF-8: {}", message, bad));
    return *bytes;
  }
  auto plain = unprotect_session(*bytes);
  if (!plain) return std::unexpected(fmt::format("{}: {}", message, plain.error()));
  // The text must be copied into the result before the wipe, which destroys the local copy.
  json out = *plain;
  wipe(*plain);
  return out;
}

CommandResult cmd_save_client_session_json(const Args& args) {
  constexpr std::string_view message = "保存本地客户端会话配置失败";
  // Held in a non-const string so that it can be wiped after sealing.
  std::string plain = args.text("sessionJson").value_or("{}");
  auto sealed = protect_session(plain);
  // Comes before the error check so that the plain text is wiped on the failure path as well.
  wipe(plain);
  if (!sealed) return std::unexpected(fmt::format("{}: {}", message, sealed.error()));
  const fs::path file = data_dir() / "client_session.json";
  // Forces owner-only access, so the mode also applies where a file with wider rights is already
  // there.
  if (auto w = write_file_atomic(file, *sealed, {.mode = 0600, .force_mode = true}); !w)
    return std::unexpected(fmt::format("{}: {}", message, w.error()));
  return path_text(file);
}

CommandResult cmd_open_local_storage_folder(const Args& args) {
  fs::path folder;
  // The custom path may name a folder or a file. An existing folder is opened itself; for anything
  // else its parent is taken, so "/a/vault.json" opens "/a". A bare "vault.json" has no parent and
  // falls back to the data directory.
  if (auto custom = custom_location(args.text("customPath"))) {
    fs::path p(*custom);
    if (is_dir(p)) {
      folder = p;
    } else {
      folder = p.parent_path();
      if (folder.empty()) folder = data_dir();
    }
  } else {
    folder = data_dir();
  }
  // The folder may not exist yet, and it has to before the desktop is asked to show it.
  create_dirs(folder);
  if (auto r = platform::desktop().open_uri(file_uri(folder)); !r)
    return std::unexpected(r.error().message);
  return nullptr;
}

}  // namespace quillet
