// Files the page hands out to the user: exports, attachments and the download folder.
#include <fmt/format.h>

#include <stdlib.h>

#include <cerrno>

#include "commands/handlers.h"
#include "platform/desktop.h"
#include "platform/links.h"
#include "store/crypto_util.h"
#include "store/fs_util.h"
#include "store/storage.h"

namespace quillet {

using namespace quillet::store;

namespace {

// A name for a file inside a chosen folder must not reach outside it.
bool is_plain_file_name(const std::string& name) {
  // ".." is refused anywhere in the name, so the harmless-looking "a..b.json" is turned down as
  // well as "../a.json".
  if (is_blank(name) || name.find("..") != std::string::npos) return false;
  // Read as unsigned so that UTF-8 bytes from 0x80 up do not turn negative and fail the
  // control-character test.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
  return is_utf8(name);
}

}  // namespace

// Refuses a bad name instead of cleaning it, so the file is saved under exactly the name asked for
// or not at all.
CommandResult cmd_save_vault_export_file(const Args& args) {
  const std::string filename = args.req_text("filename");
  if (!is_plain_file_name(filename))
    return std::unexpected(std::string("导出文件写入失败: 文件名只能是不含路径的普通文件名"));
  fs::path folder;
  if (auto t = args.text("targetDir"); t && !is_blank(*t))
    folder = trim(*t);
  else
    folder = data_dir() / "exports";
  create_dirs(folder);
  const fs::path file = folder / filename;
  if (auto w = write_file_atomic(file, args.req_text("content"), {.strip = 0007}); !w)
    return std::unexpected(fmt::format("导出文件写入失败: {}", w.error()));
  return path_text(file);
}

CommandResult cmd_save_attachment_file(const Args& args) {
  auto bytes = base64_decode(trim(args.req_text("dataBase64")));
  if (!bytes) return std::unexpected(fmt::format("附件数据损坏: {}", bytes.error()));
  const std::string name = clean_file_name(args.req_text("filename"));
  const fs::path folder = download_dir();
  std::error_code ec;
  // The call can fail without setting ec; ENOTDIR then supplies the text for the message.
  if (!create_private_dirs(folder, ec))
    return std::unexpected(
        fmt::format("无法创建下载文件夹: {}", ec ? ec.message() : errno_text(ENOTDIR)));
  // Splits at the last dot so a number goes before the extension: "a.tar.gz" becomes "a.tar
  // (1).gz".
  size_t dot = name.rfind('.');
  std::string stem = name, ext;
  if (dot != std::string::npos && dot != 0) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  for (int n = 0; n <= 998; ++n) {
    const fs::path candidate =
        folder / (n == 0 ? name : stem + " (" + std::to_string(n) + ")" + ext);
    // symlink_status does not follow links, so a dangling link also counts as a taken name.
    if (fs::exists(fs::symlink_status(candidate, ec))) continue;
    std::string err;
    // The check above can be outdated by now; exclusive creation is what decides whether the name
    // was free.
    switch (create_file_exclusive(candidate, *bytes, err)) {
      case CreateResult::Created:
        return path_text(candidate);
      case CreateResult::Exists:
        continue;  // appeared meanwhile: never overwrite
      case CreateResult::Failed:
        return std::unexpected(fmt::format("附件保存失败: {}", err));
    }
  }
  return std::unexpected(std::string("下载文件夹里同名文件太多"));
}

CommandResult cmd_get_system_download_dir(const Args&) { return path_text(download_dir()); }

// Attachments opened with the default app are decrypted into "opened" in the data directory, a
// folder only the user can enter (0700), each in a fresh folder of its own, so that two files
// of one name never meet and nothing is overwritten; the file is 0600. The folder is emptied
// when the vault locks and when the program ends or starts.
fs::path opened_attachments_dir() { return data_dir() / "opened"; }

void clear_opened_attachments() {
  std::error_code ec;
  // remove_all removes a link it meets, never what the link points to.
  fs::remove_all(opened_attachments_dir(), ec);
}

CommandResult cmd_open_attachment_file(const Args& args) {
  auto bytes = base64_decode(trim(args.req_text("dataBase64")));
  if (!bytes) return std::unexpected(fmt::format("附件数据损坏: {}", bytes.error()));
  const std::string name = clean_file_name(args.req_text("filename"));
  const fs::path root = opened_attachments_dir();
  std::error_code ec;
  if (!create_private_dirs(root, ec))
    return std::unexpected(
        fmt::format("无法打开附件: {}", ec ? ec.message() : errno_text(ENOTDIR)));
  std::string folder = (root / "att-XXXXXX").string();
  if (!mkdtemp(folder.data()))
    return std::unexpected(fmt::format("无法打开附件: {}", errno_text(errno)));
  const fs::path file = fs::path(folder) / name;
  std::string err;
  if (create_file_exclusive(file, *bytes, err, 0600) != CreateResult::Created) {
    fs::remove_all(folder, ec);
    return std::unexpected(fmt::format("无法打开附件: {}", err.empty() ? errno_text(EEXIST) : err));
  }
  auto uri = platform::folder_uri(file.string());
  if (!uri) {
    fs::remove_all(folder, ec);
    return std::unexpected(fmt::format("无法打开附件: {}", uri.error()));
  }
  if (auto opened = platform::desktop().open_uri(*uri); !opened) {
    fs::remove_all(folder, ec);
    return std::unexpected(fmt::format("无法打开附件: {}", opened.error().message));
  }
  return path_text(file);
}

CommandResult cmd_clear_opened_attachments(const Args&) {
  clear_opened_attachments();
  return nullptr;
}

}  // namespace quillet
