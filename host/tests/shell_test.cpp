/*
 * Checks the shell's parts without opening a window: the command queue, the link and folder rules,
 * the bridge's message format and the policies of the served documents. The queue tests replace
 * the main loop with a list of callbacks that run when the test turns it, which makes the order of
 * events repeatable. The bridge tests build real JavaScript values in a JSC context and pass them
 * through the reading and replying functions. Most of the others compare a table of inputs with
 * exact outputs.
 */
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
  // Each task is moved out and erased before it runs. A task may schedule more work, which can
  // move the vector's storage, or turn the loop again from inside, which would otherwise run the
  // same task a second time.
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
  // The handler needs the queue it belongs to, which does not exist yet while its lambda is
  // written. The pointer is filled in after construction and before the first push, so it is set
  // whenever the handler runs.
  CommandQueue* q = nullptr;
  CommandQueue queue(
      [&](const json& m) -> CommandResult {
        std::string name = m["name"];
        ran.push_back(name + ":start");
        if (name == "picker") {
          // A modal dialog spins the loop; the page sends another call meanwhile.
          q->push(json{{"name", "late"}},
                  [&](const CommandResult&) { answered.push_back("late"); });
          // Turning the loop here gives the queue its chance to start "late" while "picker" is
          // unfinished. It must hold the call back until this handler has returned.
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
  // One outer turn is enough to drain everything, including the call that was pushed from inside a
  // handler.
  loop.turn();
  EXPECT_EQ(ran, (std::vector<std::string>{"first:start", "first:end", "picker:start", "picker:end",
                                           "late:start", "late:end"}));
  // Answers come in the order of the calls: "picker" is answered before "late", although "late"
  // was pushed while "picker" was still running.
  EXPECT_EQ(answered, (std::vector<std::string>{"first", "picker", "late"}));
  EXPECT_EQ(queue.pending(), 0u);
}

TEST(CommandQueue, ThrowingHandlerAnswersAnErrorAndTheQueueGoesOn) {
  Loop loop;
  std::vector<std::string> answers;
  CommandQueue queue(
      [](const json& m) -> CommandResult {
        // The exception's what() text becomes the error answer, and the next message must still be
        // handled.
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
  // Blank characters are trimmed from both ends first, and what is left must begin with a
  // permitted scheme. Text before the scheme or a single slash after https: is refused. An address
  // that is blank after trimming has an error of its own.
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
      // Schemes are matched without regard to case, but the accepted text comes back in the
      // caller's own letter case.
      EXPECT_EQ(*r, c.out);
    } else {
      ASSERT_FALSE(r.has_value()) << c.in;
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(FolderToOpen, PathRules) {
  // The process id in the name keeps test runs at the same time out of each other's directory.
  fs::path root = fs::temp_directory_path() / ("quillet-folder-" + std::to_string(::getpid()));
  fs::create_directories(root / "dir");
  // The stream is a temporary, so the file is written and closed by the end of this statement,
  // before any rule looks at it.
  std::ofstream(root / "dir" / "file.txt") << "x";
  int data_dir_calls = 0;
  auto data_dir = [&] {
    ++data_dir_calls;
    return root / "data";
  };
  EXPECT_EQ(folder_to_open(std::nullopt, data_dir), root / "data");
  EXPECT_EQ(folder_to_open(std::string("  \t"), data_dir), root / "data");
  EXPECT_EQ(data_dir_calls, 2);
  // The trailing blank is trimmed before the lookup, and an existing file yields the folder that
  // holds it.
  EXPECT_EQ(folder_to_open((root / "dir" / "file.txt").string() + " ", data_dir), root / "dir");
  EXPECT_EQ(folder_to_open((root / "dir").string(), data_dir), root / "dir");
  // A path that does not exist is returned whole. It is neither cut back to an existing parent nor
  // replaced by the data directory.
  EXPECT_EQ(folder_to_open((root / "missing" / "deeper").string(), data_dir),
            root / "missing" / "deeper");
  EXPECT_TRUE(folder_to_open(std::string("relative/sub"), data_dir).is_absolute());
  EXPECT_EQ(data_dir_calls, 2);  // a given path never resolves the data directory
  fs::remove_all(root);
}

TEST(BridgeOrigin, OnlyTheStartPageOriginIsTrusted) {
  // Only scheme, host and port count: path and fragment may differ, and letter case in scheme and
  // host is ignored. Ports 8080 and 8081 on one host are two origins, and text that is no URI
  // matches nothing.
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
  // No placeholder may be left, or the script would send that text instead of the key.
  EXPECT_EQ(script.find("__KEY__"), std::string::npos);
  EXPECT_TRUE(from_main_frame(json{{"op", "invoke"}, {"key", key}}));
  // The refused keys are a missing one, an empty one, one that lacks its first character and the
  // right key wrapped in an array. The last shows that the value must be a string, not merely
  // contain the key.
  for (const json& m : {json{{"op", "invoke"}}, json{{"op", "invoke"}, {"key", ""}},
                        json{{"op", "invoke"}, {"key", key.substr(1)}},
                        json{{"op", "invoke"}, {"key", json::array({key})}}})
    EXPECT_FALSE(from_main_frame(m)) << m.dump();
}

// Long texts travel beside the call as strings of their own and must arrive byte for byte:
// NUL characters, quotes, backslashes and non-ASCII included.
TEST(BridgeMessages, LongTextsArriveWholeUnderTheirArgumentNames) {
  JSCContext* js = jsc_context_new();
  // dump() adds the quotes, so the key can be put into the code directly as a string literal.
  const std::string key = json(frame_key()).dump();
  auto eval = [&](std::string code) {
    for (std::size_t at; (at = code.find("KEY")) != std::string::npos;) code.replace(at, 3, key);
    return jsc_context_evaluate(js, code.c_str(), -1);
  };
  // The length is spelled out because the text begins with a NUL, and a constructor that takes a C
  // string would stop there. It adds up to 9 bytes: NUL, quote and backslash take one each, the
  // accented letter two and the emoji four in UTF-8.
  const std::string tail("\0\"\\\u00e9\U0001F600", 1 + 1 + 1 + 2 + 4);
  // The first array element is the call as JSON text, and the long texts follow in the order of
  // the names in "texts". The doubled backslashes leave the NUL and emoji escapes for JavaScript
  // to resolve.
  JSCValue* v = eval(
      "[JSON.stringify({op: 'invoke', command: 'save_local_vault_json', args: {customPath: '/x'},"
      " texts: ['dataJson', 'vaultsJson'], key: KEY}),"
      " 'a'.repeat(40000) + '\\0\"\\\\\u00e9\\u{1F600}', 'b'.repeat(33000)]");
  auto m = read_message(v);
  g_object_unref(v);
  ASSERT_TRUE(m.has_value());
  // Once the texts are placed under their names in args, the list of names is gone, so a handler
  // sees an ordinary call.
  EXPECT_FALSE(m->contains("texts"));
  EXPECT_EQ((*m)["args"]["customPath"], "/x");
  EXPECT_EQ((*m)["args"]["dataJson"].get<std::string>(), std::string(40000, 'a') + tail);
  EXPECT_EQ((*m)["args"]["vaultsJson"].get<std::string>(), std::string(33000, 'b'));

  // A frame without the key, a count or kind that does not match, or a long text for anything
  // but a command call: refused, nothing reaches the queue.
  const char* refused[] = {
      "[JSON.stringify({op: 'invoke', command: 'c', args: {}, texts: ['a'], key: 'nope'}), 'x']",
      "[JSON.stringify({op: 'invoke', command: 'c', args: {}, texts: ['a', 'b'], key: KEY}), 'x']",
      "[JSON.stringify({op: 'invoke', command: 'c', args: {}, texts: ['a'], key: KEY}), 'x', 'y']",
      "[JSON.stringify({op: 'invoke', command: 'c', args: {}, texts: ['a'], key: KEY}), 5]",
      "[JSON.stringify({op: 'invoke', command: 'c', args: {}, texts: [7], key: KEY}), 'x']",
      "[JSON.stringify({op: 'invoke', command: 'c', args: {}, key: KEY}), 'x']",
      "[JSON.stringify({op: 'invoke', command: 'c', texts: ['a'], key: KEY}), 'x']",
      "[JSON.stringify({op: 'writeText', texts: ['text'], key: KEY}), 'x']",
      "[{op: 'invoke'}, 'x']",
      "'not json'",
      "42",
  };
  // The number of names and the number of strings must agree in both directions: two names with
  // one string fail, and so do one name with two strings or a string with no name. Names and texts
  // must both be strings, and args must be present to receive them.
  for (const char* code : refused) {
    JSCValue* bad = eval(code);
    EXPECT_FALSE(read_message(bad).has_value()) << code;
    g_object_unref(bad);
  }
  g_object_unref(js);
}

TEST(BridgeMessages, LongTextResultsGoBackUnescapedOnlyWhenTheyCan) {
  JSCContext* js = jsc_context_new();
  // Turns both forms of reply into one string. An array reply gets the mark "[text] ", so the
  // comparisons below also show which form was chosen.
  auto reply = [&](const CommandResult& r) {
    JSCValue* v = reply_value(js, r);
    std::string out;
    if (jsc_value_is_array(v)) {
      JSCValue* text = jsc_value_object_get_property_at_index(v, 1);
      // Taken as bytes with a size, so the comparison would also see a NUL or anything after it.
      GBytes* bytes = jsc_value_to_string_as_bytes(text);
      gsize size = 0;
      const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      out = "[text] " + std::string(data, size);
      g_bytes_unref(bytes);
      g_object_unref(text);
    } else {
      gchar* s = jsc_value_to_string(v);
      out = s;
      g_free(s);
    }
    g_object_unref(v);
    return out;
  };
  // The closing quote would be escaped in JSON, so finding it unchanged in the answer proves that
  // the text went back raw.
  const std::string long_text = std::string(40000, 'q') + "\u00e9\"";
  EXPECT_EQ(reply(json(long_text)), "[text] " + long_text);
  EXPECT_EQ(reply(json("short")), R"({"ok":true,"value":"short"})");
  // A NUL byte cannot pass as a C string: the escaped JSON answer carries it.
  const std::string with_nul = std::string(40000, 'q') + std::string("\0z", 2);
  EXPECT_EQ(json::parse(reply(json(with_nul)))["value"].get<std::string>(), with_nul);
  // A long error still goes back as JSON: only a successful text takes the raw form.
  EXPECT_EQ(reply(std::unexpected(std::string(40000, 'e'))),
            json({{"ok", false}, {"error", std::string(40000, 'e')}}).dump());
  g_object_unref(js);
}

TEST(AssetScheme, MimeTypesOfTheServedFiles) {
  // The ending is compared without regard to case (.JSON), and a name without one falls back to
  // plain bytes.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},           {"/quillet-core.js", "text/javascript"},
      {"/tailwind_compiled.css", "text/css"}, {"/app-icon.svg", "image/svg+xml"},
      {"/favicon-32.png", "image/png"},       {"/x.JSON", "application/json"},
      {"/noext", "application/octet-stream"},
  };
  for (auto [path, mime] : cases) EXPECT_EQ(mime_type_for(path), mime) << path;
}

// The page's policy: no evaluated text, frames only from the app (the tools' sandbox), inline
// scripts by hash; the tools' document: an opaque origin with no connection and no eval.
TEST(AssetScheme, PoliciesOfThePageAndTheToolsSandbox) {
  // One script is inline and one has a src, so just the first can contribute a hash.
  const std::string html = "<script>var a=1;</script><script src=\"x.js\"></script>";
  const std::string page =
      content_security_policy(html, {"https://sync.example.org", "http://127.0.0.1:4600"});
  EXPECT_EQ(page.find("unsafe-eval"), std::string::npos) << page;
  // Connections: the app itself and the configured services, nothing else.
  const auto connect_at = page.find("connect-src ");
  ASSERT_NE(connect_at, std::string::npos) << page;
  // Cuts out the directive up to its semicolon and compares it whole, so an extra source fails the
  // test and not only a missing one.
  EXPECT_EQ(page.substr(connect_at, page.find(';', connect_at) - connect_at),
            "connect-src 'self' quillet://app https://sync.example.org http://127.0.0.1:4600");
  EXPECT_NE(page.find("frame-src quillet://app;"), std::string::npos) << page;
  EXPECT_NE(page.find("worker-src 'none'"), std::string::npos) << page;
  EXPECT_NE(page.find("'sha256-"), std::string::npos) << page;

  const std::string frame = tool_frame_security_policy(html);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(frame.rfind("sandbox allow-scripts;", 0), 0u) << frame;
  EXPECT_NE(frame.find("connect-src 'none'"), std::string::npos) << frame;
  EXPECT_NE(frame.find("default-src 'none'"), std::string::npos) << frame;
  EXPECT_EQ(frame.find("unsafe-eval"), std::string::npos) << frame;
  EXPECT_EQ(frame.find("script-src 'self'"), std::string::npos) << frame;
  // The same hash in both: the one inline script of the document.
  const auto hash_at = page.find("'sha256-");
  // Takes the hash with both its quotes. The search for the closing quote starts one past the
  // opening one, and the + 1 keeps it: with quotes at 50 and 60 the slice is 60 - 50 + 1 = 11
  // characters.
  const std::string hash = page.substr(hash_at, page.find('\'', hash_at + 1) - hash_at + 1);
  EXPECT_NE(frame.find("script-src " + hash + " blob:;"), std::string::npos) << frame;
}

// A connection frame: one origin to connect to, and nothing it could run or load itself.
TEST(AssetScheme, PolicyOfAConnectionFrame) {
  const std::string policy = connect_frame_security_policy("http://127.0.0.1:4600");
  // The semicolon in the expected text matters: it shows that no second origin follows the first.
  EXPECT_NE(policy.find("connect-src http://127.0.0.1:4600;"), std::string::npos) << policy;
  for (const char* part : {"default-src 'none'", "script-src 'none'", "frame-src 'none'"})
    EXPECT_NE(policy.find(part), std::string::npos) << part;
  EXPECT_EQ(connect_frame_document().find("<script"), std::string::npos);
}

// The end-to-end harness's mark: only under automation with QUILLET_TEST_SURFACE=1, and on the
// document's own <html> tag, never on text that only looks like one.
TEST(AssetScheme, TestSurfaceMarkOnlyForTheHarness) {
  // The value must be exactly "1"; even a trailing blank refuses it, and automation alone is not
  // enough.
  EXPECT_TRUE(test_surface_requested(true, "1"));
  for (auto [automation, value] : std::vector<std::pair<bool, const char*>>{
           {false, "1"}, {true, nullptr}, {true, ""}, {true, "0"}, {true, "yes"}, {true, "1 "}})
    EXPECT_FALSE(test_surface_requested(automation, value))
        << automation << " " << (value ? value : "null");

  // The tag is found in any letter case and keeps its spelling and attributes. A tag inside a
  // comment is skipped, a longer name such as htmlx does not count, and with no real tag the text
  // comes back unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<!doctype html>\n<html lang=\"zh\"><body></body></html>",
       "<!doctype html>\n<html data-quillet-test-surface lang=\"zh\"><body></body></html>"},
      {"<HTML><p>x</p></HTML>", "<HTML data-quillet-test-surface><p>x</p></HTML>"},
      {"<!-- <html> --><html>", "<!-- <html> --><html data-quillet-test-surface>"},
      {"<htmlx><p>", "<htmlx><p>"},
      {"<!-- <html>", "<!-- <html>"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(mark_test_surface(in), out) << in;
  // The mark changes no inline script, so the page's policy (its script hashes) stays the same.
  const std::string page = "<html><script>var a=1;</script></html>";
  // A script hash covers the text between the script tags, so an added attribute on the html tag
  // must leave the policy equal.
  EXPECT_EQ(content_security_policy(mark_test_surface(page), {}),
            content_security_policy(page, {}));
}

// The three messages fail one stage later each time: at the operation, at the command name and at
// the type of an argument. No desktop is installed here to receive an opened address.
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
