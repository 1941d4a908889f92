#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "shell/asset_scheme.h"
#include "shell/bridge.h"
#include "shell/command_queue.h"
#include "platform/links.h"

namespace quillet::shell {
namespace {

using platform::checked_external_url;
using platform::folder_to_open;
using platform::same_origin;

namespace fs = std::filesystem;

// A main loop stand-in: scheduled callbacks run when the test turns the loop.
struct Loop {
  std::vector<std::function<void()>> tasks;
  void schedule(std::function<void()> fn) { tasks.push_back(std::move(fn)); }
  void turn() {
    while (!tasks.empty()) {
      auto fn = std::move(tasks.front());
      tasks.erase(tasks.begin());
      fn();
    }
  }
};

TEST(CommandQueue, WaitingCommandIsNotOvertaken) {
  Loop loop;
  std::vector<std::string> ran, answered;
  CommandQueue* q = nullptr;
  CommandQueue queue(
      [&](const json& m) -> CommandResult {
        std::string name = m["name"];
        ran.push_back(name + ":start");
        if (name == "picker") {
          // A modal dialog spins the loop; the page sends another call meanwhile.
          q->push(json{{"name", "late"}},
                  [&](const CommandResult&) { answered.push_back("late"); });
          loop.turn();
        }
        ran.push_back(name + ":end");
        return json(name);
      },
      [&](std::function<void()> fn) { loop.schedule(std::move(fn)); });
  q = &queue;
  queue.push(json{{"name", "first"}},
             [&](const CommandResult& r) { answered.push_back(r.value()); });
  queue.push(json{{"name", "picker"}},
             [&](const CommandResult& r) { answered.push_back(r.value()); });
  loop.turn();
  EXPECT_EQ(ran, (std::vector<std::string>{"first:start", "first:end", "picker:start", "picker:end",
                                           "late:start", "late:end"}));
  EXPECT_EQ(answered, (std::vector<std::string>{"first", "picker", "late"}));
  EXPECT_EQ(queue.pending(), 0u);
}

TEST(CommandQueue, ThrowingHandlerAnswersAnErrorAndTheQueueGoesOn) {
  Loop loop;
  std::vector<std::string> answers;
  CommandQueue queue(
      [](const json& m) -> CommandResult {
        if (m == "bad") throw std::runtime_error("boom");
        return json("fine");
      },
      [&](std::function<void()> fn) { loop.schedule(std::move(fn)); });
  for (const char* m : {"bad", "good"})
    queue.push(json(m), [&](const CommandResult& r) {
      answers.push_back(r ? r.value().get<std::string>() : r.error());
    });
  loop.turn();
  EXPECT_EQ(answers, (std::vector<std::string>{"boom", "fine"}));
}

TEST(ExternalUrl, SchemeAndBlankChecks) {
  struct Case {
    const char* in;
    const char* out;  // null when refused
    const char* error;
  };
  const Case cases[] = {
      {"  HTTPS://Example.COM/Path?q=A  ", "HTTPS://Example.COM/Path?q=A", nullptr},
      {"\thttp://x.test\n", "http://x.test", nullptr},
      {"MailTo:someone@x.test", "MailTo:someone@x.test", nullptr},
      {"\xE3\x80\x80https://x.test\xC2\xA0", "https://x.test",
       nullptr},  // ideographic / no-break spaces
      {"", nullptr, "目标网址为空"},
      {" \t\xE3\x80\x80 ", nullptr, "目标网址为空"},
      {"javascript:alert(1)", nullptr, "仅支持打开 http / https / mailto 协议链接"},
      {"file:///etc/passwd", nullptr, "仅支持打开 http / https / mailto 协议链接"},
      {"ftp://x.test", nullptr, "仅支持打开 http / https / mailto 协议链接"},
      {"https:/x.test", nullptr, "仅支持打开 http / https / mailto 协议链接"},
      {"x https://x.test", nullptr, "仅支持打开 http / https / mailto 协议链接"},
  };
  for (const auto& c : cases) {
    auto r = checked_external_url(c.in);
    if (c.out) {
      ASSERT_TRUE(r.has_value()) << c.in;
      EXPECT_EQ(*r, c.out);
    } else {
      ASSERT_FALSE(r.has_value()) << c.in;
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(FolderToOpen, PathRules) {
  fs::path root = fs::temp_directory_path() / ("quillet-folder-" + std::to_string(::getpid()));
  fs::create_directories(root / "dir");
  std::ofstream(root / "dir" / "file.txt") << "x";
  int data_dir_calls = 0;
  auto data_dir = [&] {
    ++data_dir_calls;
    return root / "data";
  };
  EXPECT_EQ(folder_to_open(std::nullopt, data_dir), root / "data");
  EXPECT_EQ(folder_to_open(std::string("  \t"), data_dir), root / "data");
  EXPECT_EQ(data_dir_calls, 2);
  EXPECT_EQ(folder_to_open((root / "dir" / "file.txt").string() + " ", data_dir), root / "dir");
  EXPECT_EQ(folder_to_open((root / "dir").string(), data_dir), root / "dir");
  EXPECT_EQ(folder_to_open((root / "missing" / "deeper").string(), data_dir),
            root / "missing" / "deeper");
  EXPECT_TRUE(folder_to_open(std::string("relative/sub"), data_dir).is_absolute());
  EXPECT_EQ(data_dir_calls, 2);  // a given path never resolves the data directory
  fs::remove_all(root);
}

TEST(BridgeOrigin, OnlyTheStartPageOriginIsTrusted) {
  EXPECT_TRUE(same_origin("quillet://app/index.html", "quillet://app/index.html"));
  EXPECT_TRUE(same_origin("quillet://app/other.html#x", "quillet://app/index.html"));
  EXPECT_TRUE(same_origin("QUILLET://APP/index.html", "quillet://app/index.html"));
  EXPECT_FALSE(same_origin("https://app/index.html", "quillet://app/index.html"));
  EXPECT_FALSE(same_origin("quillet://evil/index.html", "quillet://app/index.html"));
  EXPECT_FALSE(same_origin("http://127.0.0.1:8080/", "http://127.0.0.1:8081/"));
  EXPECT_FALSE(same_origin("not a uri", "quillet://app/index.html"));
}

TEST(BridgeFrames, OnlyMessagesCarryingTheTopFrameKeyAreTaken) {
  const std::string& key = frame_key();
  EXPECT_EQ(key.size(), 32u);
  // The key lives inside the injected script, not on any object a frame can reach.
  const std::string script = shell_script(json::object());
  EXPECT_NE(script.find("const key = \"" + key + "\";"), std::string::npos);
  EXPECT_EQ(script.find("__KEY__"), std::string::npos);
  EXPECT_TRUE(from_main_frame(json{{"op", "invoke"}, {"key", key}}));
  for (const json& m : {json{{"op", "invoke"}}, json{{"op", "invoke"}, {"key", ""}},
                        json{{"op", "invoke"}, {"key", key.substr(1)}},
                        json{{"op", "invoke"}, {"key", json::array({key})}}})
    EXPECT_FALSE(from_main_frame(m)) << m.dump();
}

TEST(AssetScheme, MimeTypesOfTheServedFiles) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},           {"/quillet-core.js", "text/javascript"},
      {"/tailwind_compiled.css", "text/css"}, {"/app-icon.svg", "image/svg+xml"},
      {"/favicon-32.png", "image/png"},       {"/x.JSON", "application/json"},
      {"/noext", "application/octet-stream"},
  };
  for (auto [path, mime] : cases) EXPECT_EQ(mime_type_for(path), mime) << path;
}

TEST(ShellMessages, UnknownOperationsAndCommandsRunNothing) {
  auto r = run_shell_message(json{{"op", "format_disk"}});
  ASSERT_FALSE(r.has_value());
  r = run_shell_message(
      json{{"op", "invoke"}, {"command", "no_such_command"}, {"args", json::object()}});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("not found"), std::string::npos);
  r = run_shell_message(
      json{{"op", "invoke"}, {"command", "open_external_url"}, {"args", {{"url", 5}}}});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("invalid type"), std::string::npos);
}

}  // namespace
}  // namespace quillet::shell
