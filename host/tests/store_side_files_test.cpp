/*
 * Runs the commands that save and load the vault list, the identity presets and the client
 * session, and compares their answers with the files left on disk. The session tests share
 * client_session.json, which is sealed with a key kept under the user's config directory, so
 * changing XDG_CONFIG_HOME decides whether an earlier save can be read. The kill test has two
 * halves: a disabled test whose body is the saving child, and a parent that loads the session
 * after the kill. The last test checks the folder URI that reaches a fake desktop.
 */
#include <sys/stat.h>

#include "store/storage.h"
#include "store_crash_harness.h"
#include "fake_desktop.h"

namespace quillet::store_test {
namespace {

class StoreSideFiles : public StoreFixture {};

TEST_F(StoreSideFiles, VaultConfigsAndIdentityPresets) {
  // A targetDir of blanks counts as none, and a missing vaultsJson is filled with the default
  // list.
  EXPECT_EQ(ok("save_vault_configs", {{"targetDir", "   "}}), (data() / "vaults.json").string());
  EXPECT_EQ(slurp(data() / "vaults.json"), store::default_vaults_text());
  // An empty vaultsJson that is present is written as it stands; the defaults replace only an
  // absent one.
  EXPECT_EQ(ok("save_vault_configs", {{"vaultsJson", ""}, {"targetDir", (root / "t").string()}}),
            (root / "t" / "vaults.json").string());
  EXPECT_EQ(slurp(root / "t" / "vaults.json"), "");

  EXPECT_EQ(ok("load_identity_presets_json", {{"targetDir", (root / "t").string()}}), nullptr);
  EXPECT_EQ(ok("save_identity_presets_json"), (data() / "identity_presets.json").string());
  EXPECT_EQ(slurp(data() / "identity_presets.json"), "{}");
  ok("save_identity_presets_json",
     {{"presetsJson", "{\"emails\":[\"a@b.c\"]}"}, {"targetDir", (root / "t").string()}});
  // Presets take no notice of targetDir, unlike the vault list: this load finds the text although
  // nothing was written to t.
  EXPECT_EQ(ok("load_identity_presets_json", {{"targetDir", (root / "t").string()}}),
            "{\"emails\":[\"a@b.c\"]}");
  EXPECT_FALSE(fs::exists(root / "t" / "identity_presets.json"));

  // A regular file in the parent's place makes creating the folder fail for every user, root
  // included, which permission bits would not.
  put(root / "wall", "x");
  std::string e = err("save_vault_configs", {{"targetDir", (root / "wall" / "sub").string()}});
  EXPECT_TRUE(starts_with(e, "保存保管库配置失败: ")) << e;
}

TEST_F(StoreSideFiles, SessionFileIsProtectedAndRoundTrips) {
  const std::string session = R"({"token":"tok-SECRET-123","server":"https://sync.example"})";
  EXPECT_EQ(ok("load_client_session_json"), nullptr);
  EXPECT_EQ(ok("save_client_session_json", {{"sessionJson", session}}),
            (data() / "client_session.json").string());

  const std::string stored = slurp(data() / "client_session.json");
  EXPECT_EQ(stored.find("tok-SECRET-123"), std::string::npos);
  EXPECT_EQ(stored.find("sync.example"), std::string::npos);
  EXPECT_NE(stored.find_first_not_of(" \t\r\n"), std::string::npos);
  // A leading brace would make the file look like the plain legacy form, which the load returns
  // without unsealing.
  EXPECT_NE(stored[stored.find_first_not_of(" \t\r\n")], '{');
  EXPECT_EQ(ok("load_client_session_json"), session);

  struct stat st {};
  ASSERT_EQ(stat((data() / "client_session.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const fs::path key = home / ".config" / "quillet" / "session.key";
  ASSERT_EQ(stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A save without sessionJson stores an empty object, so the next load gives "{}" and not the
  // null of a missing file.
  ok("save_client_session_json");
  EXPECT_EQ(ok("load_client_session_json"), "{}");
}

TEST_F(StoreSideFiles, SessionFileUnderAnotherUsersKeyFailsToRead) {
  ok("save_client_session_json", {{"sessionJson", "{\"token\":\"t\"}"}});
  const std::string mine = slurp(data() / "client_session.json");
  // Another account with its own key gets a copy of this file.
  set("XDG_CONFIG_HOME", (root / "other-user" / ".config").string());
  // Saving once gives the other account a key of its own, so the load below meets a wrong key and
  // not a missing one.
  ok("save_client_session_json", {{"sessionJson", "{}"}});
  put(data() / "client_session.json", mine);
  std::string e = err("load_client_session_json");
  EXPECT_TRUE(starts_with(e, "读取本地客户端会话配置失败: ")) << e;
  set("XDG_CONFIG_HOME", (home / ".config").string());
  // The failed load changed neither the file nor the first key, so switching back makes it
  // readable again.
  EXPECT_EQ(ok("load_client_session_json"), "{\"token\":\"t\"}");

  // In turn: text that is not base64, valid base64 of only three bytes, no prefix at all, and an
  // unknown letter where F or S names the key source.
  for (std::string junk : {std::string("QLSESS1F:not-base64!"), std::string("QLSESS1F:AAAA"),
                           std::string("garbage"), std::string("QLSESS1X:AAAA")}) {
    put(data() / "client_session.json", junk);
    e = err("load_client_session_json");
    EXPECT_TRUE(starts_with(e, "读取本地客户端会话配置失败: ")) << junk << " -> " << e;
  }
}

// A session bus without a reachable Secret Service: the key file is used, without waiting.
TEST_F(StoreSideFiles, UnreachableKeyringFallsBackToKeyFile) {
  set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root / "no-bus").string());
  ok("save_client_session_json", {{"sessionJson", "{\"k\":1}"}});
  EXPECT_TRUE(starts_with(slurp(data() / "client_session.json"), "QLSESS1F:"));
  EXPECT_EQ(ok("load_client_session_json"), "{\"k\":1}");
}

TEST_F(StoreSideFiles, PlainLegacySessionIsReturnedUnchanged) {
  const std::string legacy = "  \n{\"token\":\"old\"}\n";
  put(data() / "client_session.json", legacy);
  EXPECT_EQ(ok("load_client_session_json"), legacy);
}

// Not a test of its own: the body of the child that the kill test starts and kills. Disabled
// so it never runs (nor counts) in a normal run; the harness selects it explicitly.
TEST(StoreCrashChild, DISABLED_SaveSessionLoop) {
  // getenv may return null, which std::string must not be given. The value check also keeps the
  // loop from starting when disabled tests are run by hand.
  if (std::string(getenv("STORE_CRASH_CHILD") ? getenv("STORE_CRASH_CHILD") : "") != "session")
    return;
  save_forever([](const std::string& text) {
    (void)dispatch_command("save_client_session_json", {{"sessionJson", text}});
  });
}

TEST_F(StoreSideFiles, KilledMidSaveLeavesAReadableSession) {
  const std::string a = crash_payload('A'), b = crash_payload('B');
  // Saved before the child starts, so a kill ahead of its first finished save still finds a whole
  // session.
  ok("save_client_session_json", {{"sessionJson", a}});
  kill_while_saving("StoreCrashChild.DISABLED_SaveSessionLoop", "session", root / "ready", 10, [&] {
    // The file is sealed, so its bytes cannot be compared with the payloads; a torn one would show
    // up here as a load error.
    auto r = dispatch_command("load_client_session_json", json::object());
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_TRUE(*r == a || *r == b);
  });
}

TEST_F(StoreSideFiles, OpenLocalStorageFolderOpensTheRightFolder) {
  testing_env::FakeDesktop desktop;
  const fs::path d = root / "docs";
  put(d / "vault.json", "x");
  struct Case {
    std::optional<std::string> custom;
    fs::path want;
  };
  // No path and a Windows-style path both lead to the data directory, a file path leads to its
  // parent, and a missing folder is created.
  const Case cases[] = {
      {std::nullopt, data()},
      {(d / "vault.json").string(), d},
      {"%APPDATA%\\Quillet", data()},
      {(root / "new folder" / "deep").string() + "/", root / "new folder" / "deep"},
  };
  for (const auto& c : cases) {
    json args = json::object();
    if (c.custom) args["customPath"] = *c.custom;
    EXPECT_EQ(ok("open_local_storage_folder", args), nullptr);
    ASSERT_FALSE(desktop.opened.empty());
    std::string uri = "file://" + c.want.string();
    // "new folder" becomes "new%20folder"; one replacement is enough for the single space in the
    // case paths.
    if (auto at = uri.find(' '); at != std::string::npos) uri.replace(at, 1, "%20");
    EXPECT_EQ(desktop.opened.back(), uri);
    EXPECT_TRUE(fs::is_directory(c.want));
  }
  // The launcher's message comes back as the command's error with no prefix added.
  desktop.open_answer = std::unexpected(platform::LaunchError{2, "没有可用的文件管理器"});
  EXPECT_EQ(err("open_local_storage_folder"), "没有可用的文件管理器");
}

}  // namespace
}  // namespace quillet::store_test
