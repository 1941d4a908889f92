#include <gtest/gtest.h>

#include "lib/command.h"

namespace quillet {
namespace {

TEST(CommandTable, HasFortyUniqueCommands) {
  const auto& table = command_table();
  ASSERT_EQ(table.size(), 40u);
  for (size_t i = 0; i < table.size(); ++i)
    for (size_t j = i + 1; j < table.size(); ++j) EXPECT_NE(table[i].name, table[j].name);
}

struct RejectCase {
  const char* command;
  const char* args;
  const char* needle;
};

TEST(CommandDispatch, RejectsBeforeRunning) {
  const RejectCase cases[] = {
      {"no_such_command", "{}", "not found"},
      {"inspect_mirror_vault_file", "{}", "missing required key path"},
      {"inspect_mirror_vault_file", R"({"path": null})", "missing required key path"},
      {"inspect_mirror_vault_file", R"({"path": 42})", "invalid type"},
      {"open_external_url", R"({"URL": "https://x"})", "missing required key url"},
      {"generate_totp", R"({"secret": ["a"]})", "invalid type"},
      {"sync_custom_folder", R"({"path": "/tmp", "data_json": "{}"})", "missing required key dataJson"},
  };
  for (const auto& c : cases) {
    auto r = dispatch_command(c.command, json::parse(c.args));
    ASSERT_FALSE(r.has_value()) << c.command << " " << c.args;
    EXPECT_NE(r.error().find(c.needle), std::string::npos) << r.error();
  }
}

TEST(CommandArgs, NullOptionalCountsAsAbsent) {
  Args a(json::parse(R"({"customPath": null, "dataJson": "x", "flag": true})"));
  EXPECT_FALSE(a.has("customPath"));
  EXPECT_FALSE(a.text("customPath").has_value());
  EXPECT_EQ(a.text("dataJson").value(), "x");
  EXPECT_EQ(a.boolean("flag").value(), true);
  EXPECT_FALSE(a.text("flag").has_value());
}

}  // namespace
}  // namespace quillet
