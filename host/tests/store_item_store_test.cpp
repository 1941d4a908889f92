/*
 * Runs the password-protected item store through its commands and checks both their answers and
 * the vault.json they leave behind. Files come from two sides: the host writes some, which a
 * separate Node script decrypts, and write_blob seals others by hand, which the host must open,
 * upgrade or refuse. The unlocked vault is held between commands, so item edits work only after a
 * create or unlock and before a lock. Error texts are compared exactly in most places, so a change
 * of wording in the host shows up here.
 */
#include <stdio.h>

#include "command_output.h"
#include "store/crypto_util.h"
#include "store_fixture.h"

namespace quillet::store_test {
namespace {

// Passed to AES-GCM as additional authenticated data: it is not stored in the file, but decryption
// fails unless both sides use the same bytes.
constexpr const char* kLabel = "QuilletHostStore1";

class StoreItemStore : public StoreFixture {
 protected:
  // Locks while the folder still exists, so that no unlocked vault is carried into the next test
  // of the same process.
  void TearDown() override {
    (void)dispatch_command("vault_lock", json::object());
    StoreFixture::TearDown();
  }
  fs::path file() const { return data() / "vault.json"; }

  // A store file as an older client wrote it, built with the same primitives.
  void write_blob(const json& items, std::uint32_t iterations, const std::string& password,
                  std::uint32_t version = 1) {
    // A new salt and a 12-byte IV are drawn for each file, so two files made with the same
    // password share no key.
    const std::string salt = store::random_bytes(16).value(), iv = store::random_bytes(12).value();
    // A count of 0 stands for 100000 rounds when the key is derived, yet the file below still
    // records 0. The host has to apply the same reading to open it.
    const std::string key =
        store::pbkdf2_sha256(password, salt, iterations == 0 ? 100000 : iterations).value();
    const std::string sealed =
        store::aes_gcm_encrypt(key, iv, kLabel, json{{"items", items}}.dump()).value();
    put(file(), json{{"schema", "1.0.0"},
                     {"version", version},
                     {"salt", store::base64_encode(salt)},
                     {"iv", store::base64_encode(iv)},
                     {"ciphertext", store::base64_encode(sealed)},
                     {"iterations", iterations},
                     {"saved_at", 1600000000}}
                    .dump());
  }
};

TEST_F(StoreItemStore, LifecycleAndErrors) {
  EXPECT_EQ(ok("vault_exists"), false);
  EXPECT_EQ(err("vault_unlock", {{"password", "whatever1"}}), "尚未创建保险箱");
  // Seven characters are one too few, and the refusal must come before anything is written.
  EXPECT_EQ(err("vault_create", {{"password", "1234567"}}), "主口令至少 8 个字符");
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(ok("vault_create", {{"password", "八个汉字的主口令"}}),
            json::array());  // 8 characters, 24 bytes
  EXPECT_EQ(ok("vault_exists"), true);

  // An item without an id is a new one; the next call shows that an empty id counts the same.
  json items = ok("vault_upsert_item",
                  {{"item", {{"title", "邮箱"}, {"password", "p1"}, {"use_count", 3}}}});
  items = ok("vault_upsert_item", {{"item", {{"id", ""}, {"title", "网银"}, {"tags", {"bank"}}}}});
  ASSERT_EQ(items.size(), 2u);
  for (const auto& it : items) {
    const std::string id = it["id"];
    // The 15 characters are the 3 of the prefix plus 12 lowercase hex digits, hence the search
    // from position 3.
    EXPECT_TRUE(starts_with(id, "ql_") && id.size() == 15 &&
                id.find_first_not_of("0123456789abcdef", 3) == std::string::npos)
        << id;
    EXPECT_EQ(it["created"], it["updated"]);
  }
  EXPECT_NE(items[0]["id"], items[1]["id"]);
  EXPECT_EQ(items[0]["use_count"], 3);

  // An update keeps the store's created/last_used/use_count.
  const json created = items[0]["created"];
  // The whole item is sent back with a false use count and creation time; the title is taken,
  // while 99 and 1 are dropped in favour of the stored values.
  json changed = items[0];
  changed["title"] = "工作邮箱";
  changed["use_count"] = 99;
  changed["created"] = 1;
  items = ok("vault_upsert_item", {{"item", changed}});
  EXPECT_EQ(items[0]["title"], "工作邮箱");
  EXPECT_EQ(items[0]["use_count"], 3);
  EXPECT_EQ(items[0]["created"], created);

  // An unknown id is an error and does not insert an item, and the file stays the same byte for
  // byte.
  const std::string before = slurp(file());
  EXPECT_EQ(err("vault_upsert_item", {{"item", {{"id", "ql_000000000000"}, {"title", "x"}}}}),
            "凭据不存在，可能已被删除");
  EXPECT_EQ(slurp(file()), before);
  EXPECT_NE(err("vault_upsert_item", {{"item", {{"title", 5}}}}).find("item"), std::string::npos);
  EXPECT_EQ(err("vault_delete_item", {{"id", "nope"}}), "凭据不存在");
  EXPECT_EQ(ok("vault_delete_item", {{"id", items[1]["id"]}}).size(), 1u);

  // Locking twice is no error, which lets TearDown lock without knowing the state.
  EXPECT_EQ(ok("vault_lock"), nullptr);
  EXPECT_EQ(ok("vault_lock"), nullptr);
  EXPECT_EQ(err("vault_delete_item", {{"id", items[0]["id"]}}), "保险库未解锁");
  EXPECT_EQ(err("vault_upsert_item", {{"item", json::object()}}), "保险库未解锁");
  // A failed GCM tag looks the same for a wrong password and for altered data, so one message
  // covers both.
  EXPECT_EQ(err("vault_unlock", {{"password", "八个汉字的主口令?"}}),
            "解密失败：主口令错误或密文已被篡改");
  items = ok("vault_unlock", {{"password", "八个汉字的主口令"}});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["title"], "工作邮箱");
  // All 13 fields come back although the test sent only a few, so the store fills in the rest.
  // Sorting makes the comparison independent of key order.
  std::vector<std::string> keys;
  for (auto& [k, v] : items[0].items()) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"created", "id", "kind", "last_used", "notes",
                                            "password", "tags", "title", "totp", "updated", "url",
                                            "use_count", "username"}));
}

// The file is opened with node:crypto alone, given only the password and the label.
TEST_F(StoreItemStore, IndependentDecryptorReadsTheFile) {
  ok("vault_create", {{"password", "correct horse battery"}});
  ok("vault_upsert_item",
     {{"item", {{"title", "服务器"}, {"username", "root"}, {"password", "s3cr3t!"}}}});
  const std::string text = slurp(file());
  // Compared as text because parsing would hide the indentation and the order of the keys.
  EXPECT_TRUE(starts_with(text, "{\n  \"schema\": \"1.0.0\",\n  \"version\": 1,\n  \"salt\": "))
      << text;
  json blob = json::parse(text);
  EXPECT_EQ(blob["iterations"], 600000);
  EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
  EXPECT_FALSE(fs::exists(data() / "vault.json.tmp"));

  // The ciphertext field ends with the 16-byte GCM tag, which Node wants separately. d.final()
  // throws when the tag does not match, so a wrong key or label gives a non-zero exit status and
  // no JSON.
  const std::string script = R"(
    const c = require('node:crypto'), fs = require('node:fs');
    const b = JSON.parse(fs.readFileSync(process.env.F, 'utf8'));
    const key = c.pbkdf2Sync(Buffer.from(process.env.P, 'utf8'), Buffer.from(b.salt, 'base64'), b.iterations, 32, 'sha256');
    const ct = Buffer.from(b.ciphertext, 'base64');
    const d = c.createDecipheriv('aes-256-gcm', key, Buffer.from(b.iv, 'base64'));
    d.setAAD(Buffer.from(process.env.L, 'ascii'));
    d.setAuthTag(ct.subarray(ct.length - 16));
    process.stdout.write(Buffer.concat([d.update(ct.subarray(0, ct.length - 16)), d.final()]));
  )";
  put(root / "decrypt.js", script);
  // The values are placed in single quotes for the shell, so neither the password nor the paths
  // may contain one.
  const std::string cmd = "F='" + file().string() + "' P='correct horse battery' L='" + kLabel +
                          "' node '" + (root / "decrypt.js").string() + "'";
  const auto [out, status] = testing_env::run_command(cmd);
  ASSERT_EQ(status, 0) << out;
  json plain = json::parse(out);
  ASSERT_EQ(plain["items"].size(), 1u);
  EXPECT_EQ(plain["items"][0]["password"], "s3cr3t!");
  EXPECT_EQ(plain["items"][0]["title"], "服务器");
}

TEST_F(StoreItemStore, WeakerFilesAreUpgradedWithABackup) {
  // Both 100000 rounds and a recorded 0 are below the current 600000, so unlocking alone must
  // rewrite the file.
  for (std::uint32_t legacy : {100000u, 0u}) {
    SCOPED_TRACE(legacy);
    // Clears the store and the backups of the previous round, since the counts below assume a
    // fresh folder.
    fs::remove_all(data());
    write_blob(json::array({{{"id", "ql_aaaaaaaaaaaa"}, {"title", "旧条目"}}}), legacy,
               "old password");
    const std::string original = slurp(file());
    const fs::path backups = data() / "backups";
    // Makes vault_1500000010 to vault_1500000030, 21 files. The upgrade adds one, making 22, and
    // trimming to 20 removes the two oldest, 10 and 11.
    for (int i = 0; i < 21; ++i)
      put(backups / ("vault_15000000" + std::to_string(10 + i) + ".json"), "b");
    put(backups / "notes.txt", "keep me");

    json items = ok("vault_unlock", {{"password", "old password"}});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["title"], "旧条目");
    json blob = json::parse(slurp(file()));
    EXPECT_EQ(blob["iterations"], 600000);
    // A new salt shows that the key was derived afresh and not just the round count edited.
    EXPECT_NE(blob["salt"], json::parse(original)["salt"]);

    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(backups)) names.push_back(e.path().filename().string());
    // The text file sorts first because n comes before v. The timestamps have equal length, so
    // name order is time order and the last name is the newest backup.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names.size(), 21u);  // 20 backups + the text file
    EXPECT_EQ(names.front(), "notes.txt");
    EXPECT_FALSE(fs::exists(backups / "vault_1500000010.json"));
    EXPECT_FALSE(fs::exists(backups / "vault_1500000011.json"));
    EXPECT_EQ(slurp(backups / names.back()), original);  // the newest backup is the weak file

    // Opening it again proves that the rewritten file still accepts the old password.
    ok("vault_lock");
    EXPECT_EQ(ok("vault_unlock", {{"password", "old password"}}).size(), 1u);
  }
}

// Signed times hold at most INT64_MAX and the use count 32 bits: a larger number is refused,
// never wrapped (2^64-1 used to come back as a last use of -1).
TEST_F(StoreItemStore, IntegerFieldsOutsideTheirRangeAreRefused) {
  ok("vault_create", {{"password", "password1"}});
  // The large values sit one past a limit where possible: 9223372036854775808 is INT64_MAX + 1 and
  // 4294967296 is 2^32. Negative and fractional numbers are refused with the same message.
  const json refused[] = {
      {{"title", "a"}, {"last_used", 18446744073709551615ull}},
      {{"title", "a"}, {"created", 9223372036854775808ull}},
      {{"title", "a"}, {"updated", 9223372036854775808ull}},
      {{"title", "a"}, {"use_count", 4294967296ull}},
      {{"title", "a"}, {"use_count", -1}},
      {{"title", "a"}, {"last_used", 1.5}},
  };
  for (const auto& item : refused)
    EXPECT_EQ(err("vault_upsert_item", {{"item", item}}),
              "invalid args `item` for command `vault_upsert_item`: invalid type")
        << item.dump();
  // The largest allowed values must pass and come back exactly, so the check may not be off by
  // one.
  json items = ok(
      "vault_upsert_item",
      {{"item",
        {{"title", "edge"}, {"last_used", 9223372036854775807ll}, {"use_count", 4294967295ull}}}});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["last_used"].get<std::int64_t>(), INT64_MAX);
  EXPECT_EQ(items[0]["use_count"].get<std::uint64_t>(), 4294967295ull);
  ok("vault_lock");

  // The same rule when a stored file names such a number.
  fs::remove(file());
  // The file decrypts properly here, so the refusal comes from reading the items and not from the
  // password.
  write_blob(json::array({{{"id", "ql_aaaaaaaaaaaa"}, {"last_used", 18446744073709551615ull}}}),
             600000, "password1");
  EXPECT_EQ(err("vault_unlock", {{"password", "password1"}}), "解密成功但内容格式异常");
}

TEST_F(StoreItemStore, DamagedOrNewerFilesAreRefusedUntouched) {
  write_blob(json::array(), 600000, "password1");
  const json good = json::parse(slurp(file()));
  // Copies the good file and changes one field, so a refusal can be traced to that field alone.
  auto with = [&](const char* field, json value) {
    json b = good;
    b[field] = value;
    return b.dump();
  };
  // One flipped bit keeps the length and the base64 valid, leaving only the GCM tag to notice it.
  std::string flipped = store::base64_decode(good["ciphertext"].get<std::string>()).value();
  flipped[0] ^= 1;
  const std::string not_data_iv = store::random_bytes(12).value();
  // Sealed with the file's own salt, password and rounds, so decryption succeeds and the check of
  // the content's shape is reached.
  const std::string not_data =
      store::aes_gcm_encrypt(
          store::pbkdf2_sha256(
              "password1", store::base64_decode(good["salt"].get<std::string>()).value(), 600000)
              .value(),
          not_data_iv, kLabel, "[1,2]")
          .value();
  json wrong_shape = good;
  wrong_shape["iv"] = store::base64_encode(not_data_iv);
  wrong_shape["ciphertext"] = store::base64_encode(not_data);

  // The texts tell the stages apart: bad base64 has a message per field, and an 8-byte IV decodes
  // but has the wrong length. AAAA decodes to 3 bytes, shorter than a tag, and is reported like a
  // failed decryption.
  const std::pair<std::string, std::string> cases[] = {
      {"not json", "保险箱文件已损坏"},
      {with("iterations", "600000"), "保险箱文件已损坏"},
      // Round counts a store never had: too few to be ours, too many to finish, or so many
      // that they used to wrap negative and derive an all-zero key.
      {with("iterations", 99999), "保险箱文件已损坏"},
      {with("iterations", 5000001), "保险箱文件已损坏"},
      {with("iterations", 2147483648u), "保险箱文件已损坏"},
      {with("iterations", 4294967295u), "保险箱文件已损坏"},
      {with("version", 2), "保险箱由更高版本的客户端创建，请升级后再打开"},
      {with("salt", "***"), "盐值解析失败"},
      {with("iv", "a"), "IV 解析失败"},
      {with("ciphertext", "!"), "密文解析失败"},
      {with("iv", store::base64_encode("12345678")), "IV 长度异常"},
      {with("ciphertext", store::base64_encode(flipped)), "解密失败：主口令错误或密文已被篡改"},
      {with("ciphertext", "AAAA"), "解密失败：主口令错误或密文已被篡改"},
      {wrong_shape.dump(), "解密成功但内容格式异常"},
  };
  for (const auto& [content, message] : cases) {
    put(file(), content);
    EXPECT_EQ(err("vault_unlock", {{"password", "password1"}}), message) << content;
    EXPECT_EQ(slurp(file()), content);
  }
  // A refused file must not get as far as the backup step of the upgrade.
  EXPECT_FALSE(fs::exists(data() / "backups"));
}

}  // namespace
}  // namespace quillet::store_test
