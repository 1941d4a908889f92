/*
 * Exercises the path from a command name and JSON arguments to a result or an error text, together
 * with the address parsers the commands rely on. Most tests go through dispatch_command, which
 * looks the name up, checks the arguments and runs the handler; its answer holds either a JSON
 * value or an error string. Tables of inputs pin the exact accepted and refused forms. Several
 * tests set environment variables that belong to the whole process, so they unset them and remove
 * their temporary directories at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "commands/command.h"
#include "commands/handlers.h"
#include "commands/server_origins.h"

namespace quillet {
namespace {

TEST(CommandTable, HasFortyUniqueCommandsAndThoseOfExtensionPairing) {
  const auto& table = command_table();
  // The size is exact, 45 + 6 = 51, so adding or removing a command means changing this sum as
  // well. A wrong size stops the test before the names are compared.
  ASSERT_EQ(table.size(), 45u + 6u);
  // The inner loop starts at i + 1, so each pair is compared once and no entry is compared with
  // itself: 51 * 50 / 2 = 1275 comparisons.
  for (size_t i = 0; i < table.size(); ++i)
    for (size_t j = i + 1; j < table.size(); ++j) EXPECT_NE(table[i].name, table[j].name);
}

struct RejectCase {
  const char* command;
  const char* args;
  const char* needle;
};

// The address the certificate check connects to: only https, only a host and a port.
TEST(ServerCertificateCheck, TakesHostAndPortOfHttpsAddressesOnly) {
  struct Case {
    const char* url;
    const char* host;  // nullptr: refused
    int port;
  };
  // The accepted rows show the normalising: host in lower case, brackets taken off an IPv6
  // address, port 443 when none is written. The refused rows sit at the edges: port 0, port 65536
  // (one past the 16-bit range), digits followed by a letter, a user name before the host, an
  // unclosed bracket and text after a closed one.
  for (const Case& c : std::initializer_list<Case>{
           {"https://vault.example.org", "vault.example.org", 443},
           {"HTTPS://Vault.Example.ORG:8443/api/v1/vault/health?x=1", "vault.example.org", 8443},
           {"https://127.0.0.1:9/#frag", "127.0.0.1", 9},
           {"https://[::1]:4443/x", "::1", 4443},
           {"https://[::1]", "::1", 443},
           {"http://vault.example.org", nullptr, 0},
           {"https://", nullptr, 0},
           {"https://:443/", nullptr, 0},
           {"https://user@vault.example.org/", nullptr, 0},
           {"https://vault.example.org:0/", nullptr, 0},
           {"https://vault.example.org:65536/", nullptr, 0},
           {"https://vault.example.org:44a/", nullptr, 0},
           {"https://[::1/", nullptr, 0},
           {"https://[::1]x/", nullptr, 0},
           {"https://vault example.org/", nullptr, 0},
       }) {
    auto got = https_server_address(c.url);
    if (!c.host) {
      EXPECT_FALSE(got) << c.url;
      continue;
    }
    // ASSERT rather than EXPECT, because the next lines dereference the result.
    ASSERT_TRUE(got) << c.url;
    EXPECT_EQ(got->host, c.host) << c.url;
    EXPECT_EQ(got->port, c.port) << c.url;
  }
}

// Origins as the page's URL objects write them: the connection frame is served only when the
// page's origin and the admitted one are the same text.
TEST(ServerOrigins, OriginOfAnAddress) {
  // A scheme's own port is dropped (443 for https, 80 for http) and any other is kept, while IPv6
  // brackets stay, unlike in https_server_address. Characters such as a semicolon, a quote or a
  // space refuse the address: the origin becomes part of a policy text, where they would end or
  // split a directive.
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:4567/api/v1/vault/health", "http://127.0.0.1:4567"},
      {"HTTPS://Vault.Example.ORG:443/x?y#z", "https://vault.example.org"},
      {"http://vault.example.org:80", "http://vault.example.org"},
      {"https://[::1]:8443", "https://[::1]:8443"},
      {"http://my_server.lan:8080", "http://my_server.lan:8080"},
      {"ftp://vault.example.org", nullptr},
      {"http://", nullptr},
      {"http://user@vault.example.org", nullptr},
      {"http://vault.example.org:0", nullptr},
      {"http://vault.example.org:70000", nullptr},
      {"http://vault.example.org:8a", nullptr},
      {"http://vault example.org", nullptr},
      {"http://vault.example.org;script-src", nullptr},
      {"http://evil.example'", nullptr},
      {"https://[::1", nullptr},
      {"https://[fe80::1%25eth0]", nullptr},
  };
  for (auto [url, origin] : cases) {
    auto got = web_origin(url);
    if (!origin) {
      EXPECT_FALSE(got) << url;
      continue;
    }
    ASSERT_TRUE(got) << url;
    EXPECT_EQ(*got, origin) << url;
  }
}

TEST(ServerOrigins, OnlyConfiguredOrAdmittedOrigins) {
  // The configured base has a path, yet its bare origin must be admitted. The loopback origin has
  // to be refused at this point, otherwise the later success would not show that the command
  // admitted it.
  setenv("QUILLET_SERVER_BASE", "https://sync.example.org/base/", 1);
  EXPECT_TRUE(server_origin_admitted("https://sync.example.org"));
  EXPECT_FALSE(server_origin_admitted("http://127.0.0.1:39001"));
  // A refused address must leave no trace, so the same text is asked about again after the error.
  auto bad = dispatch_command("allow_server_connection", json{{"url", "javascript:alert(1)"}});
  EXPECT_FALSE(bad.has_value());
  EXPECT_FALSE(server_origin_admitted("javascript:alert(1)"));
  auto ok =
      dispatch_command("allow_server_connection", json{{"url", "http://127.0.0.1:39001/api/v1"}});
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ((*ok)["origin"], "http://127.0.0.1:39001");
  EXPECT_TRUE(server_origin_admitted("http://127.0.0.1:39001"));
  // Admission covers one port: 39001 was allowed, and 39002 on the same host stays refused.
  EXPECT_FALSE(server_origin_admitted("http://127.0.0.1:39002"));
  unsetenv("QUILLET_SERVER_BASE");
}

TEST(CommandDispatch, RejectsBeforeRunning) {
  // The needles tell the failures apart: a null argument is reported as missing, a wrong type as
  // invalid. Key names are matched exactly, so URL does not stand in for url, nor data_json for
  // dataJson.
  const RejectCase cases[] = {
      {"no_such_command", "{}", "not found"},
      {"inspect_mirror_vault_file", "{}", "missing required key path"},
      {"inspect_mirror_vault_file", R"({"path": null})", "missing required key path"},
      {"inspect_mirror_vault_file", R"({"path": 42})", "invalid type"},
      {"open_external_url", R"({"URL": "https://x"})", "missing required key url"},
      {"generate_totp", R"({"secret": ["a"]})", "invalid type"},
      {"sync_custom_folder", R"({"path": "/tmp", "data_json": "{}"})",
       "missing required key dataJson"},
  };
  for (const auto& c : cases) {
    auto r = dispatch_command(c.command, json::parse(c.args));
    ASSERT_FALSE(r.has_value()) << c.command << " " << c.args;
    EXPECT_NE(r.error().find(c.needle), std::string::npos) << r.error();
  }
}

// A handler that meets a JSON value it cannot hold (a number past the double range, a value of
// another type) answers an error: nothing is thrown past the dispatcher to the bridge.
TEST(CommandDispatch, JsonErrorsInsideAHandlerBecomeTheCommandsError) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char tmpl[] = "/tmp/quillet-dispatch-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  setenv("TARNWICK_EXE_DIR", tmpl, 1);
  for (const char* body : {"1e400", "{\"size\":-1e999}", "[1e400]"}) {
    // Starts as a success value. If dispatch_command threw, r would keep it and the ASSERT_FALSE
    // below would fail too.
    CommandResult r = json();
    EXPECT_NO_THROW(r = dispatch_command("save_installed_plugin",
                                         json{{"pluginId", "big"}, {"pluginJson", body}}))
        << body;
    ASSERT_FALSE(r.has_value()) << body;
    EXPECT_NE(r.error().find("save_installed_plugin"), std::string::npos) << r.error();
    // The error alone is not enough: a plugin file left behind would show that the handler wrote
    // before it had parsed the body.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(tmpl) / "Quillet-data" / "plugins" /
                                         "big.qlplugin.json"));
  }
  unsetenv("TARNWICK_EXE_DIR");
  std::filesystem::remove_all(tmpl);
}

TEST(CommandArgs, NullOptionalCountsAsAbsent) {
  Args a(json::parse(R"({"customPath": null, "dataJson": "x", "flag": true})"));
  EXPECT_FALSE(a.has("customPath"));
  // Reading a null as text gives no value, the same as a missing key, and so does asking for text
  // where the value is a boolean. Neither throws.
  EXPECT_FALSE(a.text("customPath").has_value());
  EXPECT_EQ(a.text("dataJson").value(), "x");
  EXPECT_EQ(a.boolean("flag").value(), true);
  EXPECT_FALSE(a.text("flag").has_value());
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

// Lists the keys as iteration yields them. The orders expected below are not alphabetical, so a
// JSON type that sorts its keys would fail here.
std::vector<std::string> keys_in_order(const json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

// Records reach the page with their fields in the documented order.
TEST(CommandDispatch, RecordsKeepTheirFieldOrder) {
  char tmpl[] = "/tmp/quillet-order-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  setenv("TARNWICK_EXE_DIR", dir.c_str(), 1);
  auto info = dispatch_command("get_local_storage_info", json::object());
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_EQ(keys_in_order(*info), (std::vector<std::string>{"exe_dir", "data_dir",
                                                            "vault_file_path", "exe_instance_id"}));
  // Passes a directory, not a file. The whole vector is compared, so a missing, extra or moved
  // field fails.
  auto mirror = dispatch_command("inspect_mirror_vault_file", json{{"path", dir}});
  ASSERT_TRUE(mirror.has_value()) << mirror.error();
  EXPECT_EQ(keys_in_order(*mirror),
            (std::vector<std::string>{"targetDir", "vaultFile", "dirExists", "fileExists",
                                      "fileSize", "modifiedEpochMs", "sha256", "fileId"}));
  unsetenv("TARNWICK_EXE_DIR");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillet
