// Helpers of the cloud-drive mirror: folder picker, drive detection, mirror status, direct write.
#include <fmt/format.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

#include "base/crypto.h"
#include "commands/handlers.h"
#include "platform/desktop.h"
#include "store/fs_util.h"
#include "store/storage.h"

namespace quillet {

using namespace quillet::store;

namespace {

constexpr const char* kPickerTitle =
    "请选择网盘同步文件夹（如 OneDrive / 坚果云 / iCloud / 百度网盘 / NAS 共享目录）";

// A folder name to look for directly under the home folder, and the label reported for it.
struct FixedFolder {
  const char* name;
  const char* provider;
};

// Folders cloud-drive clients create in the home folder, Windows names first, then the ones
// of the Linux clients.
constexpr FixedFolder kFixedFolders[] = {
    {"OneDrive", "OneDrive 云盘"},
    {"iCloudDrive", "iCloud 云盘"},
    {"Nutstore Files", "坚果云"},
    {"我的坚果云", "坚果云"},
    {"Nutstore", "坚果云"},
    {"BaiduNetdiskWorkspace", "百度网盘同步空间"},
    {"百度网盘同步空间", "百度网盘同步空间"},
    {"AliyunDrive", "阿里云盘"},
    {"阿里云盘", "阿里云盘"},
    {"Dropbox", "Dropbox"},
    {"Google Drive", "Google Drive"},
    {"My Drive", "Google Drive"},
    {"WPS Cloud Files", "WPS 云文档"},
    {"QuarkDrive", "夸克网盘"},
    {"Nextcloud", "Nextcloud"},
    {"ownCloud", "ownCloud"},
    {"pCloudDrive", "pCloud"},
    {"Insync", "Insync (Google Drive / OneDrive)"},
    {"Seafile", "Seafile"},
    {"MEGA", "MEGA"},
    {"MEGAsync", "MEGA"},
    {"Yandex.Disk", "Yandex Disk"},
    {"GoogleDrive", "Google Drive"},
    {"OneDrive-Business", "OneDrive 企业云盘"},
};

// Guesses the provider from a folder's name; the first matching rule wins. "OneDrive - Work"
// matches the first rule, while plain "OneDrive" matches none and is left to the fixed list.
std::optional<std::string> scan_rule(const std::string& name) {
  const std::string lower = utf8_lower(name);
  if (lower.rfind("onedrive -", 0) == 0) return "OneDrive 企业云盘";
  if (lower.find("nutstore") != std::string::npos || name.find("坚果云") != std::string::npos)
    return "坚果云";
  if (lower.find("icloud") != std::string::npos) return "iCloud 云盘";
  if (lower.find("baidunetdisk") != std::string::npos || name.find("百度网盘") != std::string::npos)
    return "百度网盘";
  return std::nullopt;
}

// A blank variable counts as unset, so the next one is tried. Whether the folder exists is not
// checked here.
std::optional<fs::path> profile_dir() {
  for (const char* var : {"HOME", "USERPROFILE"}) {
    const char* v = std::getenv(var);
    if (v && !trim(v).empty()) return fs::path(trim(v));
  }
  return std::nullopt;
}

bool folder_has_vault(const fs::path& dir) {
  return is_file(dir / "vault_items.json") || is_file(dir / "quillet_data.json");
}

// The file examined for a mirror path: a path ending in ".json" is the file itself, anything
// else a folder whose vault file it is.
std::pair<fs::path, fs::path> mirror_target(const fs::path& path) {
  if (path.extension() == ".json")
    return {path.parent_path().empty() ? path : path.parent_path(), path};
  return {path, vault_file_of_folder(path)};
}

// What tells one state of the mirror file from another without reading it: device and inode
// (a cloud client usually replaces the file), size and modification time to the nanosecond.
std::string stat_signature(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return fmt::format("{}:{}:{}:{}.{}", static_cast<unsigned long long>(st.st_dev),
                     static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                     static_cast<long long>(st.st_mtim.tv_sec),
                     static_cast<long>(st.st_mtim.tv_nsec));
}

// The watched mirror file. Polled rather than watched with inotify: the folders of cloud-drive
// clients and network shares are often FUSE or SMB mounts that report no change events.
struct MirrorWatch {
  fs::path file;
  std::string signature;
  guint source = 0;
};
MirrorWatch& mirror_watch() {
  static MirrorWatch w;
  return w;
}

gboolean mirror_watch_timer(gpointer) {
  mirror_watch_tick();
  return G_SOURCE_CONTINUE;
}

}  // namespace

// Three outcomes: an error when the picker could not be opened, null when nothing was chosen,
// otherwise the trimmed path.
CommandResult cmd_pick_sync_folder(const Args& args) {
  std::string init = trim(args.text("initialDir").value_or(""));
  // Open on the folder of a file, and only on folders that exist.
  if (!init.empty() && !is_dir(init)) {
    // For an existing file "/a/b.json" the picker opens on "/a"; a path that is neither file nor
    // folder gives an empty start folder.
    fs::path parent = fs::path(init).parent_path();
    init = is_file(init) && is_dir(parent) ? path_text(parent) : std::string();
  }
  auto picked = platform::desktop().pick_folder(init, kPickerTitle);
  if (!picked) return std::unexpected(fmt::format("无法打开文件夹选择器: {}", picked.error()));
  if (!*picked) return nullptr;
  std::string chosen = trim(**picked);
  if (chosen.empty()) return nullptr;
  return chosen;
}

// Collects candidates from the environment, the fixed names and a scan of the home folder, in that
// order. The order matters because the first offer of a folder decides its label.
CommandResult cmd_detect_cloud_drive_dirs(const Args&) {
  json out = json::array();
  std::set<std::string> seen;
  auto offer = [&](const fs::path& base, const std::string& provider) {
    if (!is_dir(base)) return;
    // Compared in lower case, so paths that differ only in case are reported once.
    std::string key = utf8_lower(path_text(base));
    if (!seen.insert(key).second) return;
    json rec = json::object();
    rec["provider"] = provider;
    rec["baseDir"] = path_text(base);
    // Only a suggestion: the subfolder is not created here. The vault check below looks in it and
    // in the drive folder itself, as either may already hold one.
    rec["recommendedSyncDir"] = path_text(base / "QuilletSync");
    rec["hasVaultFile"] = folder_has_vault(base / "QuilletSync") || folder_has_vault(base);
    out.push_back(std::move(rec));
  };
  // The specific variables come before the general one, so a folder named by both keeps the more
  // precise label.
  const std::pair<const char*, const char*> vars[] = {{"OneDriveConsumer", "OneDrive 个人云盘"},
                                                      {"OneDriveCommercial", "OneDrive 企业云盘"},
                                                      {"OneDrive", "OneDrive 云盘"}};
  for (auto [var, provider] : vars) {
    const char* v = std::getenv(var);
    if (v && !trim(v).empty()) offer(fs::path(trim(v)), provider);
  }
  if (auto home = profile_dir()) {
    // Runs before the scan, so "Nutstore Files" is labelled from the table and the scan's offer of
    // the same folder is dropped as a duplicate.
    for (const auto& f : kFixedFolders) offer(*home / f.name, f.provider);
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(*home, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_directory(ec)) entries.push_back(it->path());
    // Listing order is arbitrary on Linux; sort so results are stable between runs.
    std::sort(entries.begin(), entries.end());
    for (const auto& e : entries)
      if (auto provider = scan_rule(e.filename().string())) offer(e, *provider);
  }
  return out;
}

CommandResult cmd_inspect_mirror_vault_file(const Args& args) {
  const std::string p = trim(args.req_text("path"));
  if (p.empty()) return std::unexpected(std::string("镜像路径为空"));
  const auto [target, file] = mirror_target(fs::path(p));
  json rec = json::object();
  rec["targetDir"] = path_text(target);
  rec["vaultFile"] = path_text(file);
  rec["dirExists"] = is_dir(target);
  const bool exists = is_file(file);
  rec["fileExists"] = exists;
  std::uint64_t size = 0, ms = 0;
  struct stat st {};
  if (exists && ::stat(file.c_str(), &st) == 0) {
    size = static_cast<std::uint64_t>(st.st_size);
    if (st.st_mtim.tv_sec >= 0)
      ms = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
           static_cast<std::uint64_t>(st.st_mtim.tv_nsec / 1000000);
  }
  rec["fileSize"] = size;
  rec["modifiedEpochMs"] = ms;
  // The content's SHA-256 (lower-case hex) and the file's identity, so the page can tell
  // whether the copy changed since it last read or wrote it; empty when the file is absent or
  // unreadable.
  std::string sha;
  if (exists)
    if (auto bytes = read_file(file)) sha = base::hex_encode(base::sha256(*bytes));
  rec["sha256"] = sha;
  rec["fileId"] = exists ? stat_signature(file) : std::string();
  return rec;
}

void mirror_watch_tick() {
  MirrorWatch& w = mirror_watch();
  if (w.file.empty()) return;
  std::string now = stat_signature(w.file);
  if (now == w.signature) return;
  w.signature = now;
  json payload = json::object();
  payload["vaultFile"] = path_text(w.file);
  payload["fileId"] = now;
  platform::desktop().emit_event("ql-mirror-changed", payload);
}

CommandResult cmd_watch_mirror_folder(const Args& args) {
  MirrorWatch& w = mirror_watch();
  const std::string p = trim(args.text("path").value_or(""));
  if (p.empty()) {
    w.file.clear();
    w.signature.clear();
    if (w.source) g_source_remove(w.source);
    w.source = 0;
    return nullptr;
  }
  const auto [target, file] = mirror_target(fs::path(p));
  w.file = file;
  w.signature = stat_signature(file);
  if (!w.source) w.source = g_timeout_add(1500, mirror_watch_timer, nullptr);
  json rec = json::object();
  rec["vaultFile"] = path_text(file);
  rec["fileId"] = w.signature;
  return rec;
}

// The path may be an existing folder, the old vault file name, or any other file. The first two
// lead to "quillet_data.json" in that folder; the last is written exactly as named.
CommandResult cmd_sync_custom_folder(const Args& args) {
  const std::string p = args.req_text("path");
  const std::string data = args.req_text("dataJson");
  fs::path path(p), file;
  std::string done = "已同步写入至: {}";
  if (is_dir(path)) {
    legacy_file_migration(path);
    file = path / "quillet_data.json";
  } else if (path.filename() == "tessik_vault.json") {
    // A bare file name has an empty parent, which stands for the current folder.
    fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    create_dirs(parent);
    legacy_file_migration(parent);
    // "/m/tessik_vault.json" is thus written as "/m/quillet_data.json", and the reply says that
    // the name changed.
    file = parent / "quillet_data.json";
    done = "已自动迁移并同步写入至: {}";
  } else {
    file = path;
    if (!path.parent_path().empty()) create_dirs(path.parent_path());
  }
  if (auto w = write_file_atomic(file, data, kVaultFile); !w)
    return std::unexpected(fmt::format("写入同步文件失败: {}", w.error()));
  // The format is picked at run time, so it needs fmt::runtime. Each text assigned to done must
  // keep exactly one placeholder.
  return fmt::format(fmt::runtime(done), path_text(file));
}

}  // namespace quillet
