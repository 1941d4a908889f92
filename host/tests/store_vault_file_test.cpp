#include "config/embedded.h"
#include "store/storage.h"
#include "store_crash_harness.h"

namespace quillet::store_test {
namespace {

using quillet::store::default_vaults_text;
using quillet::store::demo_items_text;

class StoreVaultFile : public StoreFixture {};

TEST_F(StoreVaultFile, FreshFolderIsSeededAndLoadReturnsDemoList) {
  EXPECT_EQ(ok("load_local_vault_json"), demo_items_text());
  EXPECT_EQ(slurp(data() / "vault_items.json"), demo_items_text());
  const std::string vaults = slurp(data() / "vaults.json");
  EXPECT_EQ(vaults, default_vaults_text());
  EXPECT_EQ(vaults.size(), 545u);
  EXPECT_NE(vaults.back(), '\n');
  EXPECT_TRUE(
      starts_with(vaults, "[\n  {\n    \"id\": \"personal\",\n    \"name\": \"个人私密库\","));
  // The compiled-in data file is already in the stored form.
  EXPECT_EQ(demo_items_text(), std::string(quillet::data_file("demo_items.json")));
}

// The page recognises the seed by ids, titles and field order, so the list must keep its shape.
TEST_F(StoreVaultFile, DemoListHasTheNineItemsInTheirShape) {
  struct Row {
    const char *id, *type, *vault;
    bool fav;
    const char* updated;
    std::vector<std::string> fields;
  };
  const Row rows[] = {
      {"item-1",
       "database",
       "ops",
       true,
       "2026-11-01 14:20",
       {"db_type", "host", "port", "database", "username", "password", "conn_str"}},
      {"item-2",
       "server",
       "ops",
       true,
       "2026-11-01 12:45",
       {"host", "port", "os", "username", "password", "admin_url"}},
      {"item-3",
       "wireless-router",
       "personal",
       false,
       "2026-10-31 18:30",
       {"ssid", "wifi_password", "admin_ip", "admin_user", "admin_password", "security"}},
      {"item-4",
       "ssh-key",
       "ops",
       true,
       "2026-10-30 20:10",
       {"private_key", "public_key", "passphrase", "fingerprint"}},
      {"item-5", "login", "ops", true, "2026-10-29 16:00", {"url", "username", "password", "totp"}},
      {"item-6",
       "api-credential",
       "ops",
       false,
       "2026-10-28 11:15",
       {"endpoint", "api_key", "api_secret", "scope"}},
      {"item-7",
       "credit-card",
       "personal",
       false,
       "2026-10-25 09:30",
       {"cardholder", "card_number", "expiry", "cvv", "pin", "bank"}},
      {"item-8",
       "crypto-wallet",
       "personal",
       false,
       "2026-10-20 15:40",
       {"wallet_name", "chain", "address", "mnemonic", "private_key"}},
      {"item-9",
       "login",
       "personal",
       true,
       "2026-10-18 10:20",
       {"url", "username", "password", "recovery_email"}},
  };
  auto list = nlohmann::ordered_json::parse(demo_items_text());
  ASSERT_EQ(list.size(), 9u);
  const std::vector<std::string> keys = {"id",         "type",      "title",  "vault",
                                         "isFavorite", "updatedAt", "fields", "notes"};
  for (size_t i = 0; i < 9; ++i) {
    const auto& item = list[i];
    SCOPED_TRACE(rows[i].id);
    std::vector<std::string> got_keys, got_fields;
    for (auto& [k, v] : item.items()) got_keys.push_back(k);
    for (auto& [k, v] : item["fields"].items()) {
      got_fields.push_back(k);
      EXPECT_TRUE(v.is_string() && !v.get<std::string>().empty());
    }
    EXPECT_EQ(got_keys, keys);
    EXPECT_EQ(item["id"], rows[i].id);
    EXPECT_EQ(item["type"], rows[i].type);
    EXPECT_EQ(item["vault"], rows[i].vault);
    EXPECT_EQ(item["isFavorite"], rows[i].fav);
    EXPECT_EQ(item["updatedAt"], rows[i].updated);
    EXPECT_EQ(got_fields, rows[i].fields);
    EXPECT_FALSE(item["notes"].get<std::string>().empty());
  }
}

TEST_F(StoreVaultFile, SaveWritesBytesAndLoadReturnsThem) {
  const std::string envelope = "  {\"format\":\"quillet-envelope\",\"version\":1}\n";
  json path = ok("save_local_vault_json", {{"dataJson", envelope}, {"content", "ignored"}});
  EXPECT_EQ(path, (data() / "vault_items.json").string());
  EXPECT_EQ(ok("load_local_vault_json"), envelope);
  // Only the snake_case duplicate: no payload, so the vault file stays.
  ok("save_local_vault_json", {{"data_json", "LOST?"}});
  ok("save_local_vault_json", {{"dataJson", "   "}, {"jsonData", "not used either"}});
  EXPECT_EQ(slurp(data() / "vault_items.json"), envelope);
  ok("save_local_vault_json", {{"jsonData", "SECOND"}, {"content", "THIRD"}});
  EXPECT_EQ(slurp(data() / "vault_items.json"), "SECOND");
  ok("save_local_vault_json", {{"content", "THIRD"}});
  EXPECT_EQ(slurp(data() / "vault_items.json"), "THIRD");
  // No temporary files are left behind.
  for (auto& e : fs::directory_iterator(data()))
    EXPECT_FALSE(e.path().string().ends_with(".tmp")) << e.path();
}

TEST_F(StoreVaultFile, CustomPathsAndMirror) {
  const fs::path box = root / "box";
  // A missing file: the demo list comes back and nothing is created there.
  EXPECT_EQ(ok("load_local_vault_json", {{"customPath", (box / "none.json").string()}}),
            demo_items_text());
  EXPECT_FALSE(fs::exists(box));

  // A folder that does not exist yet, named with a trailing separator.
  json written = ok("save_local_vault_json",
                    {{"dataJson", "ENV1"}, {"customPath", (box / "new").string() + "/"}});
  EXPECT_EQ(written, (box / "new" / "vault_items.json").string());
  EXPECT_EQ(slurp(box / "new" / "vault_items.json"), "ENV1");
  EXPECT_EQ(slurp(box / "new" / "vaults.json"), default_vaults_text());
  EXPECT_EQ(ok("load_local_vault_json", {{"customPath", (box / "new").string()}}), "ENV1");

  // A file path with vault list and two mirror forms.
  ok("save_local_vault_json", {{"dataJson", "ENV2"},
                               {"customPath", (box / "f" / "my.json").string()},
                               {"vaultsJson", "[1]"},
                               {"mirrorPath", (root / "Drive" / "QuilletSync").string()}});
  EXPECT_EQ(slurp(box / "f" / "my.json"), "ENV2");
  EXPECT_EQ(slurp(box / "f" / "vaults.json"), "[1]");
  EXPECT_EQ(slurp(root / "Drive" / "QuilletSync" / "vault_items.json"), "ENV2");
  ok("save_local_vault_json",
     {{"dataJson", "ENV3"}, {"mirrorPath", (root / "m" / "copy.json").string()}});
  EXPECT_EQ(slurp(root / "m" / "copy.json"), "ENV3");

  // A mirror that cannot be written does not fail the save.
  put(root / "blocker", "a file where a folder should be");
  EXPECT_EQ(ok("save_local_vault_json",
               {{"dataJson", "ENV4"}, {"mirrorPath", (root / "blocker" / "sub").string()}}),
            (data() / "vault_items.json").string());
  EXPECT_EQ(slurp(data() / "vault_items.json"), "ENV4");

  // A main write that fails reports the path and the system's text.
  put(root / "ro", "file");
  std::string e = err("save_local_vault_json",
                      {{"dataJson", "X"}, {"customPath", (root / "ro" / "v.json").string()}});
  EXPECT_TRUE(starts_with(e, "写入本地存储文件失败 (" + (root / "ro" / "v.json").string() + "): "))
      << e;
}

TEST_F(StoreVaultFile, ReadFailureIsReported) {
  put(data() / "vault_items.json", std::string("\xff\xfe bad", 6));
  std::string e = err("load_local_vault_json");
  EXPECT_TRUE(starts_with(e, "读取本地数据文件失败: ")) << e;
}

TEST_F(StoreVaultFile, LegacyVaultFilesAreMigrated) {
  // Oldest file alone: becomes quillet_data.json and its items the vault file.
  const fs::path a = root / "a";
  put(a / "tessik_vault.json", R"({"items":[{"id":"x","title":"t"}],"other":1})");
  const std::string loaded = ok("load_local_vault_json", {{"customPath", a.string()}});
  EXPECT_EQ(loaded, "[\n  {\n    \"id\": \"x\",\n    \"title\": \"t\"\n  }\n]");
  EXPECT_FALSE(fs::exists(a / "tessik_vault.json"));
  EXPECT_TRUE(fs::exists(a / "quillet_data.json"));

  // Both files: the oldest is set aside, the non-empty quillet_data.json untouched.
  const fs::path b = root / "b";
  put(b / "tessik_vault.json", "[1]");
  put(b / "quillet_data.json", "{\"keep\":true}");
  EXPECT_EQ(ok("load_local_vault_json", {{"customPath", (b / "tessik_vault.json").string()}}),
            "{\"keep\":true}");
  EXPECT_EQ(slurp(b / "tessik_vault.migrated.bak"), "[1]");
  EXPECT_EQ(slurp(b / "quillet_data.json"), "{\"keep\":true}");
  EXPECT_FALSE(fs::exists(b / "vault_items.json"));

  // An array is copied byte for byte; the data directory is migrated by the seeding itself.
  fs::remove(data() / "vault_items.json");
  put(data() / "tessik_vault.json", "[ {\"id\":\"y\"} ]");
  EXPECT_EQ(ok("load_local_vault_json"), "[ {\"id\":\"y\"} ]");
}

// Not a test of its own: the body of the child that the kill test starts and kills. Disabled
// so it never runs (nor counts) in a normal run; the harness selects it explicitly.
TEST(StoreCrashChild, DISABLED_SaveVaultLoop) {
  if (std::string(getenv("STORE_CRASH_CHILD") ? getenv("STORE_CRASH_CHILD") : "") != "vault")
    return;
  save_forever([](const std::string& text) {
    (void)dispatch_command("save_local_vault_json", {{"dataJson", text}});
  });
}

TEST_F(StoreVaultFile, KilledMidSaveLeavesACompleteFile) {
  ok("save_local_vault_json", {{"dataJson", crash_payload('A')}});
  const std::string a = crash_payload('A'), b = crash_payload('B');
  kill_while_saving("StoreCrashChild.DISABLED_SaveVaultLoop", "vault", root / "ready", 25, [&] {
    const std::string now = slurp(data() / "vault_items.json");
    EXPECT_TRUE(now == a || now == b) << "torn file of " << now.size() << " bytes";
  });
}

}  // namespace
}  // namespace quillet::store_test
