// Who may read what the host writes, and where its writes land when a name is a symlink.
#include <sys/stat.h>

#include "base/atomic_file.h"
#include "commands/command.h"
#include "store_fixture.h"

namespace quillet::store_test {
namespace {

// Uses lstat, so a link is reported as itself and not as its target. A missing path gives 0xFFFF,
// which no mode masked with 07777 can equal, so a comparison with a real mode fails.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

// The usual desktop umask: without care, new files would be 0644 and folders 0755.
class StoreFileModes : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    // The umask belongs to the whole process, so the old value is kept and put back in TearDown()
    // for the tests that follow.
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    StoreFixture::TearDown();
  }
  mode_t old_umask_ = 0;
};

TEST_F(StoreFileModes, NewFoldersArePrivateAndFilesReadableByTheUserOnly) {
  ok("get_local_storage_info");
  ok("save_local_vault_json", {{"dataJson", "{\"format\":\"quillet-envelope\"}"}});
  ok("save_client_session_json", {{"sessionJson", "{\"token\":\"t\"}"}});
  ok("save_identity_presets_json", {{"presetsJson", "{}"}});
  ok("save_vault_export_file", {{"filename", "plain.csv"}, {"content", "title,password\nx,y"}});
  ok("save_vault_export_file", {{"filename", "plain.json"},
                                {"content", "[]"},
                                {"targetDir", (root / "usb" / "a" / "b").string()}});
  ok("save_attachment_file",
     {{"filename", "scan.pdf"}, {"dataBase64", "aGVsbG8="}});  // no Downloads yet
  // The attachment before this went to the data directory. From here on ~/Downloads exists and
  // takes the next one. Its mode is set explicitly so the table can show that it is left alone.
  fs::create_directories(home / "Downloads");
  fs::permissions(home / "Downloads", fs::perms(0755));
  ok("save_attachment_file", {{"filename", "id.png"}, {"dataBase64", "aGVsbG8="}});
  ok("save_installed_plugin", {{"pluginId", "json-tool"}, {"pluginJson", "{}"}});
  // This one command accounts for both vault.json and the session key in the list below.
  ok("vault_create", {{"password", "correct horse battery"}});

  // The modes are exact, so a file that is too closed fails as well as one that is too open.
  // Folders made on the way to a target, such as usb, must be private too.
  const std::pair<fs::path, unsigned> expected[] = {
      {data(), 0700},
      {data() / "vault_items.json", 0600},
      {data() / "vaults.json", 0600},
      {data() / "client_session.json", 0600},
      {data() / "identity_presets.json", 0600},
      {data() / "exports", 0700},
      {data() / "exports" / "plain.csv", 0600},
      {root / "usb", 0700},
      {root / "usb" / "a" / "b", 0700},
      {root / "usb" / "a" / "b" / "plain.json", 0600},
      {data() / "downloads", 0700},
      {data() / "downloads" / "scan.pdf", 0600},
      {home / "Downloads", 0755},  // the user's own folder is left as it is
      {home / "Downloads" / "id.png", 0600},
      {data() / "plugins", 0700},
      {data() / "plugins" / "json-tool.qlplugin.json", 0600},
      {data() / "vault.json", 0600},
      {home / ".config" / "quillet", 0700},
      {home / ".config" / "quillet" / "session.key", 0600},
  };
  for (const auto& [path, mode] : expected) EXPECT_EQ(mode_of(path), mode) << path;
}

TEST_F(StoreFileModes, ExistingFilesKeepTheirModeButExportsAreNeverWorldReadable) {
  ok("get_local_storage_info");
  // 0640 differs from the 0600 of a new file, so a save that replaced the file without carrying
  // its mode over would show.
  fs::permissions(data() / "vault_items.json", fs::perms(0640));
  ok("save_local_vault_json", {{"dataJson", "{\"v\":2}"}});
  EXPECT_EQ(mode_of(data() / "vault_items.json"), 0640u);

  put(data() / "exports" / "old.csv", "old");
  // Only the bits for others are taken away: 0664 becomes 0660, and the group keeps its access.
  fs::permissions(data() / "exports" / "old.csv", fs::perms(0664));
  ok("save_vault_export_file", {{"filename", "old.csv"}, {"content", "title,password\nx,y"}});
  EXPECT_EQ(slurp(data() / "exports" / "old.csv"), "title,password\nx,y");
  EXPECT_EQ(mode_of(data() / "exports" / "old.csv"), 0660u);

  // The session file holds sign-in tokens: always the user's alone.
  put(data() / "client_session.json", "{}");
  // Unlike the vault file, this one does not keep its old mode: 0644 has to come back as 0600.
  fs::permissions(data() / "client_session.json", fs::perms(0644));
  ok("save_client_session_json", {{"sessionJson", "{\"token\":\"t\"}"}});
  EXPECT_EQ(mode_of(data() / "client_session.json"), 0600u);
}

// Plants a link at each place the host writes for itself and lets the matching command run. A
// write through the link would change the victim's text, and a mode change through it would alter
// its 0644.
TEST_F(StoreFileModes, ALinkPlantedInPlaceOfTheHostsOwnFileIsReplacedNotWrittenThrough) {
  ok("get_local_storage_info");
  const fs::path victim = root / "victim.txt";
  struct Case {
    fs::path planted;
    const char* command;
    json args;
  };
  // Each entry pairs a place with the command that writes there; the arguments have to lead to
  // exactly that path, or the link would not be put to the test.
  const Case cases[] = {
      {data() / "identity_presets.json",
       "save_identity_presets_json",
       {{"presetsJson", "{\"a\":1}"}}},
      {data() / "client_session.json", "save_client_session_json", {{"sessionJson", "{}"}}},
      {data() / "vaults.json", "save_vault_configs", {{"vaultsJson", "[]"}}},
      {data() / "exports" / "x.csv",
       "save_vault_export_file",
       {{"filename", "x.csv"}, {"content", "a,b"}}},
      {data() / "plugins" / "json-tool.qlplugin.json",
       "save_installed_plugin",
       {{"pluginId", "json-tool"}, {"pluginJson", "{}"}}},
      // The item store writes through a temporary file of a fixed name.
      {data() / "vault.json.tmp", "vault_create", {{"password", "correct horse battery"}}},
  };
  for (const auto& c : cases) {
    // The victim is written again for each case, so one failure does not spill over into the next.
    put(victim, "precious");
    fs::permissions(victim, fs::perms(0644));
    fs::create_directories(c.planted.parent_path());
    std::error_code ec;
    // The error code form is used because some of these files do not exist yet, which is fine
    // here.
    fs::remove(c.planted, ec);  // a file the host wrote before is swapped for the link
    fs::create_symlink(victim, c.planted);
    ok(c.command, c.args);
    EXPECT_EQ(slurp(victim), "precious") << c.planted;
    EXPECT_EQ(mode_of(victim), 0644u) << c.planted;
    // The victim always exists at this point, so a link that was left in place would fail this
    // check. It passes when a regular file has taken the link's place or when the name is gone, as
    // with the temporary file.
    EXPECT_FALSE(fs::is_symlink(c.planted) && fs::exists(c.planted)) << c.planted;
    fs::remove(c.planted, ec);
  }
  // The temporary file of the item store went on to become the store.
  EXPECT_TRUE(fs::is_regular_file(data() / "vault.json"));
}

// The counterpart to the test above: the vault file may be a link the user made, for example into
// a synced folder. A save has to reach the target and keep both the link and the target's mode.
TEST_F(StoreFileModes, AUsersSymlinkedVaultFileStaysALink) {
  ok("get_local_storage_info");
  const fs::path synced = root / "Dropbox" / "vault_items.json";
  put(synced, "{\"old\":true}");
  fs::permissions(synced, fs::perms(0640));
  // The first command seeded a regular file here, which has to make way for the link.
  fs::remove(data() / "vault_items.json");
  fs::create_symlink(synced, data() / "vault_items.json");

  ok("save_local_vault_json", {{"dataJson", "{\"new\":true}"}});
  EXPECT_TRUE(fs::is_symlink(data() / "vault_items.json"));
  EXPECT_EQ(slurp(synced), "{\"new\":true}");
  EXPECT_EQ(mode_of(synced), 0640u);
  // Loading follows the link too, so a save and a load through it agree.
  EXPECT_EQ(ok("load_local_vault_json"), "{\"new\":true}");

  // The same for a vault file named by a custom path, and for the mirror copy.
  const fs::path custom_link = root / "custom" / "my.json",
                 mirror_link = root / "mirror" / "vault_items.json";
  const fs::path custom_real = root / "elsewhere" / "my.json",
                 mirror_real = root / "elsewhere" / "mirror.json";
  put(custom_real, "1");
  put(mirror_real, "1");
  fs::create_directories(custom_link.parent_path());
  fs::create_directories(mirror_link.parent_path());
  fs::create_symlink(custom_real, custom_link);
  fs::create_symlink(mirror_real, mirror_link);
  // customPath names the vault file itself, while mirrorPath names a folder in which the copy is
  // called vault_items.json. That is why the mirror link carries that name.
  ok("save_local_vault_json", {{"dataJson", "{\"n\":3}"},
                               {"customPath", custom_link.string()},
                               {"mirrorPath", mirror_link.parent_path().string()}});
  EXPECT_TRUE(fs::is_symlink(custom_link));
  EXPECT_TRUE(fs::is_symlink(mirror_link));
  // The new text has to turn up in the real files; intact links alone would not show that the save
  // arrived.
  EXPECT_EQ(slurp(custom_real), "{\"n\":3}");
  EXPECT_EQ(slurp(mirror_real), "{\"n\":3}");
}

TEST(AtomicFile, PrivateFoldersAreCreatedOnlyWhereMissing) {
  const mode_t old = ::umask(022);
  // mkdtemp writes the final name into this array, so it must be writable and end in six X
  // characters.
  char tmpl[] = "/tmp/quillet-dirs-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path root = tmpl;
  fs::create_directories(root / "shared");
  fs::permissions(root / "shared", fs::perms(0755));
  std::error_code ec;
  EXPECT_TRUE(base::create_private_dirs(root / "shared" / "a" / "b", ec)) << ec.message();
  EXPECT_EQ(mode_of(root / "shared"), 0755u);
  // Each level that was missing gets 0700, not just the last one. Plain creation under this umask
  // would have given 0755.
  EXPECT_EQ(mode_of(root / "shared" / "a"), 0700u);
  EXPECT_EQ(mode_of(root / "shared" / "a" / "b"), 0700u);
  // A folder that exists already counts as success, so callers need not check first.
  EXPECT_TRUE(base::create_private_dirs(root / "shared" / "a" / "b", ec));  // already there
  // The temporary stream closes at the end of the statement, so the file is there for the next
  // line. A regular file in the middle of the path makes creation fail and sets ec.
  std::ofstream(root / "file") << "x";
  EXPECT_FALSE(base::create_private_dirs(root / "file" / "sub", ec));
  EXPECT_TRUE(ec);
  ::umask(old);
  fs::remove_all(root);
}

}  // namespace
}  // namespace quillet::store_test
