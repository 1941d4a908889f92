#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cstdlib>
#include <fstream>

#include "commands/command.h"
#include "store/fs_util.h"
#include "store/storage.h"

namespace quillet::store {

namespace {

// A variable that is set but empty comes back as an empty string, not nullopt; callers for whom
// that matters test for it.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::optional<fs::path> running_executable() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

// equivalent recognises one folder behind different links but needs existing paths. The textual
// comparison covers the rest, so "/a/./b" equals "/a/b" even when neither exists.
bool same_path(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec) && !ec) return true;
  return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

// Text of a file for comparing with a built-in list; nullopt when unreadable or not UTF-8.
std::optional<std::string> trimmed_text(const fs::path& p) {
  auto t = read_text_file(p);
  if (!t) return std::nullopt;
  return trim(*t);
}

// A size that cannot be read does not count as zero, so such a file is not taken for an empty one
// and replaced.
bool file_size_is_zero(const fs::path& p) {
  std::error_code ec;
  auto n = fs::file_size(p, ec);
  return !ec && n == 0;
}

// These names are the ones moved, and finding at least one of them is what marks a folder as worth
// migrating.
constexpr std::array<const char*, 9> kLegacyFiles = {
    "vault_items.json",    "vaults.json",           "vault.json",
    "client_session.json", "identity_presets.json", "config.json",
    "quillet_data.json",   "tessik_vault.json",     "tessik_vault.migrated.bak"};
constexpr std::array<const char*, 4> kLegacyFolders = {"backups", "exports", "downloads",
                                                       "backup_mirror"};

// $XDG_CONFIG_HOME/user-dirs.dirs names the download folder as "$HOME/..." or an absolute path.
std::optional<fs::path> xdg_download_dir(const std::optional<std::string>& home) {
  fs::path config;
  // A relative value is ignored, as the XDG convention demands absolute paths.
  if (auto x = env("XDG_CONFIG_HOME"); x && !x->empty() && x->front() == '/')
    config = *x;
  else if (home && !home->empty())
    config = fs::path(*home) / ".config";
  else
    return std::nullopt;
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    const std::string key = "XDG_DOWNLOAD_DIR=";
    // The first line with this key settles the result; later ones are not read.
    if (t.rfind(key, 0) != 0) continue;
    std::string v = t.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // With home "/home/u", "$HOME/Files" becomes "/home/u/Files". Without a home folder the entry
    // cannot be resolved.
    if (v.rfind("$HOME", 0) == 0) {
      if (!home) return std::nullopt;
      v = *home + v.substr(5);
    }
    if (v.empty() || v.front() != '/') return std::nullopt;
    // A download folder equal to $HOME means "not configured".
    if (home && same_path(v, *home)) return std::nullopt;
    return fs::path(v);
  }
  return std::nullopt;
}

enum class FolderTrust { Missing, Safe, Foreign, Writable };

// The rule ssh applies to its own folders (StrictModes): a folder the vault may live in belongs
// to this user and no one else may write it, else another user could swap or plant files in
// it. A symlink in its place counts only when the user made the link too.
FolderTrust folder_trust(const fs::path& dir) {
  struct stat link {};
  if (::lstat(dir.c_str(), &link) != 0) return FolderTrust::Missing;
  const uid_t me = ::geteuid();
  if (S_ISLNK(link.st_mode) && link.st_uid != me) return FolderTrust::Foreign;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return FolderTrust::Missing;
  if (st.st_uid != me) return FolderTrust::Foreign;
  if (S_ISDIR(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return FolderTrust::Writable;
  return FolderTrust::Safe;
}

// Stops the command when the data folder fails the rule; the message names the folder.
void require_trusted_data_dir(const fs::path& dir) {
  const FolderTrust trust = folder_trust(dir);
  std::string where = path_text(dir);
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(dir, ec))) {
    fs::path target = fs::read_symlink(dir, ec);
    if (!ec) where += fmt::format("（指向 {}）", path_text(target));
  }
  if (trust == FolderTrust::Foreign)
    throw CommandFailure(
        fmt::format("数据文件夹 {} "
                    "不属于当前用户，为保护保险箱已停止使用它；请将它移走，或改为属于你自己后重试",
                    where));
  if (trust == FolderTrust::Writable)
    throw CommandFailure(fmt::format(
        "数据文件夹 {} 允许组或其他用户写入，为保护保险箱已停止使用它；请去掉这些写权限（chmod "
        "go-w）后重试",
        where));
}

}  // namespace

// Tries the environment override if that path exists, then the folder of the running program, then
// the current folder.
fs::path exe_dir() {
  if (auto v = env("TARNWICK_EXE_DIR")) {
    std::string t = trim(*v);
    std::error_code ec;
    if (!t.empty() && fs::exists(t, ec)) return fs::path(path_text(t));
  }
  if (auto exe = running_executable()) return exe->parent_path();
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? fs::path(".") : cwd;
}

fs::path roaming_dir() {
  if (auto x = env("XDG_DATA_HOME"); x && !x->empty() && x->front() == '/')
    return fs::path(path_text(*x));
  if (auto h = env("HOME"); h && !h->empty()) return fs::path(*h) / ".local" / "share";
  return fs::path(".");
}

void legacy_folder_move(const fs::path& old_dir, const fs::path& new_dir) {
  if (!is_dir(old_dir) || same_path(old_dir, new_dir)) return;
  // Files of a folder another user could have filled are never taken in as the user's own.
  if (folder_trust(old_dir) != FolderTrust::Safe) return;
  bool any = false;
  for (const char* name : kLegacyFiles) any = any || is_file(old_dir / name);
  // A legacy folder holding only subfolders is left alone.
  if (!any) return;
  if (!create_dirs(new_dir)) return;
  std::error_code ec;
  for (const std::string name : kLegacyFiles) {
    fs::path old_file = old_dir / name, new_file = new_dir / name;
    if (!is_file(old_file)) continue;
    const bool is_vault = name == "vault_items.json";
    const bool is_list = name == "vaults.json";
    if (!fs::exists(fs::symlink_status(new_file, ec))) {
      move_file(old_file, new_file);
      continue;
    }
    if (file_size_is_zero(new_file)) {
      move_file(old_file, new_file);
      continue;
    }
    // The new side holds only a built-in seed: the user's old file wins.
    if (is_vault || is_list) {
      auto t = trimmed_text(new_file);
      if (t && *t == (is_vault ? demo_items_text() : default_vaults_text())) {
        move_file(old_file, new_file);
        continue;
      }
    }
    auto a = read_file(old_file);
    auto b = read_file(new_file);
    if (!a || !b) continue;
    bool drop_old = *a == *b;
    if (!drop_old && (is_vault || is_list))
      drop_old = trim(*a) == (is_vault ? demo_items_text() : default_vaults_text());
    if (drop_old) fs::remove(old_file, ec);
  }
  for (const char* folder : kLegacyFolders) {
    fs::path from = old_dir / folder, to = new_dir / folder;
    if (!is_dir(from)) continue;
    if (!create_dirs(to)) continue;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      fs::path target = to / it->path().filename();
      if (fs::exists(fs::symlink_status(target, ec))) continue;
      move_file(it->path(), target);
    }
    fs::remove(from, ec);  // only succeeds when empty
  }
  fs::remove(old_dir, ec);
}

fs::path data_dir() {
  const fs::path exe = exe_dir();
  fs::path fresh = exe / "Quillet-data";
  // A folder there that this user cannot write (another user's, e.g. root's left by a start of
  // an installed program with sudo) counts as one that cannot be created: the per-user folder is
  // used instead. One the user can write must pass the ownership rule, before anything is moved
  // into it and again once it exists.
  std::error_code ec;
  const bool present = fs::exists(fs::symlink_status(fresh, ec));
  if (!present || ::access(fresh.c_str(), W_OK | X_OK) == 0) {
    if (present) require_trusted_data_dir(fresh);
    legacy_folder_move(exe / "data", fresh);
    if (create_dirs(fresh) && ::access(fresh.c_str(), W_OK | X_OK) == 0) {
      require_trusted_data_dir(fresh);
      return fresh;
    }
  }
  const fs::path base = roaming_dir();
  fresh = base / "Quillet-data";
  require_trusted_data_dir(fresh);
  legacy_folder_move(base / "Tarnwick", fresh);
  create_dirs(fresh);
  require_trusted_data_dir(fresh);
  return fresh;
}

fs::path download_dir() {
  auto home = env("HOME");
  // Joined with an empty home, "Downloads" would be a path relative to the current folder.
  if (home && home->empty()) home.reset();
  if (auto x = xdg_download_dir(home); x && is_dir(*x)) return *x;
  if (home && is_dir(fs::path(*home) / "Downloads")) return fs::path(*home) / "Downloads";
  if (auto p = env("USERPROFILE");
      p && !trim(*p).empty() && is_dir(fs::path(trim(*p)) / "Downloads"))
    return fs::path(trim(*p)) / "Downloads";
  fs::path last = data_dir() / "downloads";
  create_dirs(last);
  return last;
}

// Makes a name usable by replacing reserved characters and stripping outer dots: "../a:b.txt"
// turns into ".._a_b.txt" and then "_a_b.txt".
std::string clean_file_name(const std::string& filename) {
  std::string out;
  out.reserve(filename.size());
  for (char c : filename) {
    unsigned char u = static_cast<unsigned char>(c);
    bool reserved = u < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' ||
                    c == '?' || c == '*' || c == '\\' || c == '/';
    out += reserved ? '_' : c;
  }
  out = trim(out);
  size_t b = out.find_first_not_of('.');
  // Reached for an empty name and for one made only of dots.
  if (b == std::string::npos) return "attachment";
  size_t e = out.find_last_not_of('.');
  out = out.substr(b, e - b + 1);
  return out.empty() ? "attachment" : out;
}

// Returns an empty path when all 999 candidates are taken. The name is only checked, not reserved,
// so another program may still claim it.
fs::path next_free_path(const fs::path& dir, const std::string& filename) {
  const std::string name = clean_file_name(filename);
  size_t dot = name.rfind('.');
  std::string stem = name, ext;
  if (dot != std::string::npos && dot != 0) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  std::error_code ec;
  for (int n = 0; n <= 998; ++n) {
    fs::path p = dir / (n == 0 ? name : stem + " (" + std::to_string(n) + ")" + ext);
    if (!fs::exists(fs::symlink_status(p, ec))) return p;
  }
  return {};
}

// Joins the launcher's lower-case path, modification time and size, as in
// "/opt/q/app|1700000000|52100", so replacing the launcher normally gives a new id. If the file
// cannot be queried, both numbers are 0.
std::string instance_id() {
  std::optional<fs::path> launcher;
  if (auto v = env("TARNWICK_LAUNCHER_EXE"); v && !trim(*v).empty())
    launcher = fs::path(trim(*v));
  else
    launcher = running_executable();
  if (!launcher) return utf8_lower(path_text(exe_dir()));
  long long secs = 0;
  unsigned long long size = 0;
  struct stat st {};
  if (::stat(launcher->c_str(), &st) == 0) {
    secs = st.st_mtim.tv_sec > 0 ? static_cast<long long>(st.st_mtim.tv_sec) : 0;
    size = static_cast<unsigned long long>(st.st_size);
  }
  return utf8_lower(launcher->string()) + "|" + std::to_string(secs) + "|" + std::to_string(size);
}

std::optional<std::string> custom_location(const std::optional<std::string>& arg) {
  if (!arg || is_blank(*arg)) return std::nullopt;
  // A path still holding the unexpanded Windows variable names no real folder here and counts as
  // not given.
  if (arg->find("%APPDATA%") != std::string::npos) return std::nullopt;
  return trim(*arg);
}

}  // namespace quillet::store
