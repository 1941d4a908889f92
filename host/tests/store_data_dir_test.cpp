/*
 * Checks where the store keeps its data, how it identifies the running program and how it takes
 * over files from older folders. The tests plant files and set environment overrides first, then
 * call a command through ok() and compare its answer and the files on disk. The takeover happens
 * as part of such a command, even one that only asks for information, so everything has to be
 * planted before the call. One case needs a program folder that cannot be written and may run the
 * command in a forked child.
 */
#include <sys/wait.h>
#include <utime.h>

#include "store/storage.h"
#include "store_fixture.h"

namespace quillet::store_test {
namespace {

using quillet::store::default_vaults_text;
using quillet::store::demo_items_text;

class StoreDataDir : public StoreFixture {};

TEST_F(StoreDataDir, InfoNamesProgramDataAndVaultFileAndSeeds) {
  const fs::path launcher = root / "Launcher" / "Quillet.AppImage";
  // Five bytes and a fixed modification time make the end of the identifier predictable:
  // "|1700000000|5".
  put(launcher, "12345");
  struct utimbuf times {
    1700000000, 1700000000
  };
  ASSERT_EQ(utime(launcher.c_str(), &times), 0);
  set("TARNWICK_LAUNCHER_EXE", "  " + launcher.string() + " ");
  set("TARNWICK_EXE_DIR", app.string() + "/");

  json info = ok("get_local_storage_info");
  // The variable ended in a slash and app does not, so this also checks that the value is
  // normalised.
  EXPECT_EQ(info["exe_dir"], app.string());
  EXPECT_EQ(info["data_dir"], data().string());
  EXPECT_EQ(info["vault_file_path"], (data() / "vault_items.json").string());
  std::string lower = launcher.string();
  // The cast is needed because tolower is undefined for negative values, which a plain char can
  // hold for non-ASCII path bytes.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(info["exe_instance_id"], lower + "|1700000000|5");
  // Asking for the information is enough to write both seed files.
  EXPECT_EQ(slurp(data() / "vault_items.json"), demo_items_text());
  EXPECT_EQ(slurp(data() / "vaults.json"), default_vaults_text());
}

TEST_F(StoreDataDir, InstanceIdFallsBackToRunningExecutable) {
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  const auto id = ok("get_local_storage_info")["exe_instance_id"].get<std::string>();
  // The identifier holds the path lower-cased (a checkout may live under /home/Dev/...).
  EXPECT_TRUE(starts_with(id, store::utf8_lower(exe.string()) + "|")) << id;
  // The identifier is path, modification time and size joined by bars. Only the two ends are
  // checked here.
  EXPECT_TRUE(id.ends_with("|" + std::to_string(fs::file_size(exe)))) << id;
}

TEST_F(StoreDataDir, ProgramDirectoryOverrideMustExist) {
  const fs::path exe_folder = fs::read_symlink("/proc/self/exe").parent_path();
  // A blank value and a folder that does not exist both count as no override.
  for (std::string value : {std::string("   "), (root / "nowhere").string()}) {
    set("TARNWICK_EXE_DIR", value);
    EXPECT_EQ(store::exe_dir(), exe_folder) << "'" << value << "'";
  }
  set("TARNWICK_EXE_DIR", " " + app.string() + "\t");
  EXPECT_EQ(store::exe_dir(), app);
}

// One starting state and the outcome wanted from it. In the want fields nullopt means that the
// file must be gone. old_vault is set in each case, since the loop reads it without a check.
struct MoveCase {
  const char* name;
  std::optional<std::string> old_vault, new_vault;  // nullopt: no file; "@demo": the seed
  std::optional<std::string> want_old, want_new;
};

// Handles only a value that is exactly "@demo". The old file's text is expanded in the loop
// instead, because one case has whitespace around the marker.
std::optional<std::string> expand(const std::optional<std::string>& v) {
  if (v && *v == "@demo") return demo_items_text();
  return v;
}

TEST_F(StoreDataDir, LegacyDataFolderMoveNeverLosesAVault) {
  const MoveCase cases[] = {
      {"user file beats seeded demo", "USER-ENVELOPE", "@demo", std::nullopt, "USER-ENVELOPE"},
      {"two different user files stay", "OLD-ENVELOPE", "NEW-ENVELOPE", "OLD-ENVELOPE",
       "NEW-ENVELOPE"},
      {"identical copies: old one goes", "SAME", "SAME", std::nullopt, "SAME"},
      {"empty new file is replaced", "USER", "", std::nullopt, "USER"},
      {"missing new file", "USER", std::nullopt, std::nullopt, "USER"},
      {"old demo with whitespace goes", "\n  @demo", "NEW", std::nullopt, "NEW"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case an empty program folder, so that an old file from the case before cannot
    // decide the result.
    fs::remove_all(app);
    fs::create_directories(app);
    std::string old_text = *c.old_vault;
    // "\n  @demo" becomes a newline, two blanks and the seed text, which must still count as an
    // untouched seed and be dropped.
    if (old_text.find("@demo") != std::string::npos)
      old_text.replace(old_text.find("@demo"), 5, demo_items_text());
    put(app / "data" / "vault_items.json", old_text);
    // An empty string creates a file of zero length, while nullopt creates none; the two are
    // separate cases.
    if (c.new_vault) put(data() / "vault_items.json", *expand(c.new_vault));

    // The answer and the file are both compared, so the move has to be finished before the command
    // reads the vault.
    EXPECT_EQ(ok("load_local_vault_json"), *c.want_new);
    EXPECT_EQ(slurp(data() / "vault_items.json"), *c.want_new);
    const fs::path old_file = app / "data" / "vault_items.json";
    if (c.want_old)
      EXPECT_EQ(slurp(old_file), *c.want_old);
    else
      EXPECT_FALSE(fs::exists(old_file));
  }
}

TEST_F(StoreDataDir, LegacyMoveOfVaultListAndFolders) {
  // The default list with an extra newline still counts as the seed, so it is removed while the
  // user's own list stays.
  put(app / "data" / "vaults.json", default_vaults_text() + "\n");
  put(data() / "vaults.json", "[{\"id\":\"mine\"}]");
  put(app / "data" / "config.json", "{}");
  put(app / "data" / "backups" / "vault_1.json", "one");
  put(app / "data" / "backups" / "vault_2.json", "old two");
  put(data() / "backups" / "vault_2.json", "new two");
  fs::create_directories(app / "data" / "backups" / "nested");

  ok("get_local_storage_info");
  EXPECT_EQ(slurp(data() / "vaults.json"), "[{\"id\":\"mine\"}]");
  EXPECT_FALSE(fs::exists(app / "data" / "vaults.json"));
  EXPECT_EQ(slurp(data() / "config.json"), "{}");
  EXPECT_EQ(slurp(data() / "backups" / "vault_1.json"), "one");
  EXPECT_EQ(slurp(data() / "backups" / "vault_2.json"), "new two");
  // Names already present and subfolders stay behind, so the old folders remain.
  EXPECT_EQ(slurp(app / "data" / "backups" / "vault_2.json"), "old two");
  EXPECT_TRUE(fs::is_directory(app / "data" / "backups" / "nested"));
}

TEST_F(StoreDataDir, LegacyFolderWithOnlySubfoldersIsLeftAlone) {
  // The old folder holds no file directly, only a subfolder, and then nothing is moved, not even
  // the backup inside. In the next test a file at the top level is present and the subfolder's
  // content moves along.
  put(app / "data" / "backups" / "vault_1.json", "one");
  ok("get_local_storage_info");
  EXPECT_EQ(slurp(app / "data" / "backups" / "vault_1.json"), "one");
  EXPECT_FALSE(fs::exists(data() / "backups"));
}

TEST_F(StoreDataDir, EmptiedLegacyFolderIsRemoved) {
  put(app / "data" / "identity_presets.json", "{\"p\":1}");
  put(app / "data" / "exports" / "a.csv", "x");
  ok("get_local_storage_info");
  // Once everything has moved, the emptied subfolder and the old folder itself are both gone.
  EXPECT_FALSE(fs::exists(app / "data"));
  EXPECT_EQ(slurp(data() / "identity_presets.json"), "{\"p\":1}");
  EXPECT_EQ(slurp(data() / "exports" / "a.csv"), "x");
}

// Runs get_local_storage_info where the program folder cannot be written. As root, the
// permission bits do not stop us, so the call runs in a child that dropped to "nobody".
json storage_info_without_write_access(const fs::path& root, const fs::path& app) {
  // Takes the write bit from everyone, which leaves the folder at 0555.
  fs::permissions(app,
                  fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::replace);
  if (geteuid() != 0)
    return dispatch_command("get_local_storage_info", json::object()).value_or(json());
  // Everything below root must be reachable (and the home writable) for the unprivileged child.
  for (fs::path p = root; !p.empty() && p != p.parent_path(); p = p.parent_path())
    if (p == root) fs::permissions(p, fs::perms::all, fs::perm_options::replace);
  // The child has to move files inside the home folder, so the whole tree is handed to the user it
  // switches to.
  for (auto& e : fs::recursive_directory_iterator(root / "home"))
    (void)chown(e.path().c_str(), 65534, 65534);
  (void)chown((root / "home").c_str(), 65534, 65534);
  int fds[2];
  if (pipe(fds) != 0) return json();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The group has to be changed first: once the user is no longer root, setgid would be refused.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    auto r = dispatch_command("get_local_storage_info", json::object());
    std::string out = r ? r->dump() : "";
    if (write(fds[1], out.data(), out.size()) < 0) _exit(3);
    // _exit keeps the forked copy from running exit handlers and from going on with the remaining
    // tests.
    _exit(0);
  }
  // Without this the parent would hold a write end itself, and the loop below would never see the
  // end of the data.
  close(fds[1]);
  std::string out;
  char buf[4096];
  // The pipe is drained before waitpid; in the other order, an answer larger than the pipe buffer
  // would leave both processes waiting for each other.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that failed sends nothing. The caller then gets a null value, which its is_object()
  // check catches.
  return out.empty() ? json() : json::parse(out);
}

TEST_F(StoreDataDir, ReadOnlyProgramFolderFallsBackToXdgDataAndMovesTarnwick) {
  const fs::path roaming = home / ".local/share";
  put(roaming / "Tarnwick" / "vault_items.json", "OLD-USER-ENVELOPE");
  put(roaming / "Tarnwick" / "client_session.json", "{\"s\":1}");

  json info = storage_info_without_write_access(root, app);
  ASSERT_TRUE(info.is_object());
  EXPECT_EQ(info["data_dir"], (roaming / "Quillet-data").string());
  EXPECT_EQ(slurp(roaming / "Quillet-data" / "vault_items.json"), "OLD-USER-ENVELOPE");
  EXPECT_EQ(slurp(roaming / "Quillet-data" / "client_session.json"), "{\"s\":1}");
  EXPECT_FALSE(fs::exists(roaming / "Tarnwick"));
  // Nothing was left at the usual place either, so the fallback folder is the only one in use.
  EXPECT_FALSE(fs::exists(data()));
}

TEST_F(StoreDataDir, AppdataPlaceholderCountsAsNoCustomPath) {
  // The two vaults differ in content, so the loaded text tells which path was used.
  put(data() / "vault_items.json", "DATA-DIR-VAULT");
  put(root / "elsewhere" / "vault_items.json", "ELSEWHERE");
  for (std::string custom : {std::string("%APPDATA%/Quillet"),
                             (root / "elsewhere").string() + "/%APPDATA%", std::string("   ")})
    EXPECT_EQ(ok("load_local_vault_json", {{"customPath", custom}}), "DATA-DIR-VAULT") << custom;
  EXPECT_EQ(ok("load_local_vault_json", {{"customPath", (root / "elsewhere").string()}}),
            "ELSEWHERE");
}

}  // namespace
}  // namespace quillet::store_test
