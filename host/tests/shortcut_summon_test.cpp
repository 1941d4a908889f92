/*
 * Runs the shortcut facility in a child process against an X server of its own and checks what key
 * presses make it do. The test binary starts itself again in a child role. That child takes
 * commands on stdin and appends its answers and the desktop calls it receives to a log file. The
 * parent writes commands, presses keys with xdotool and reads the log, which is its only way back
 * from the child. Answers are matched to commands by counting lines, so commands must go out one
 * at a time. A separate test covers the accelerator texts and starts no session.
 */
#include <gtest/gtest.h>

#include "requirements.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>

#include "commands/command.h"
#include "integrations/integrations.h"
#include "integrations/shortcut.h"
#include "platform/desktop.h"
#include "xvfb_session.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// --- child role: the shortcut facility in a GTK process of its own ----------------------
// Started as QUILLET_TEST_ROLE=shortcut: installs the facility like the shell does, with a
// desktop that logs what the summon handler asks for, and runs commands read from stdin
// ("set <accelerator>", "poison") on the GTK main thread.

std::string child_log;

// The file is opened and closed on each call, so a line has left the process before the next step
// runs and the polling parent can see it.
void log_line(const std::string& line) { std::ofstream(child_log, std::ios::app) << line << "\n"; }

// Turns the calls a summon makes into log lines that the parent compares with kSummoned. The other
// two overrides answer without logging, so they cannot upset the parent's line counts.
class LoggingDesktop : public platform::Desktop {
 public:
  void show_main_window() override { log_line("show"); }
  void emit_event(const std::string& name, const nlohmann::json& payload) override {
    // A null payload is dumped as "null", which is why the expected line ends in that word.
    log_line("event " + name + " " + payload.dump());
  }
  std::expected<std::optional<std::string>, std::string> pick_folder(const std::string&,
                                                                     const std::string&) override {
    return std::nullopt;
  }
  std::expected<void, platform::LaunchError> open_uri(const std::string&) override { return {}; }
};

// Runs on the GTK main loop for one line of input at a time. Every branch logs an answer, because
// command() in the parent waits for the log to grow. Returning TRUE keeps the watch alive.
gboolean on_command(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* line = nullptr;
  gsize len = 0;
  // End of input lands here as well: when the parent closes its end of the pipe, the main loop
  // ends and the child leaves by itself.
  if (g_io_channel_read_line(channel, &line, &len, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return FALSE;
  }
  // Only newlines are stripped below. Trailing blanks stay, so "set    " reaches the command as
  // three blanks.
  std::string cmd(line, len);
  g_free(line);
  while (!cmd.empty() && cmd.back() == '\n') cmd.pop_back();
  if (cmd == "poison") {
    shortcut::poison_for_testing();
    log_line("poisoned");
  } else if (cmd.starts_with("set ")) {
    auto r = dispatch_command("set_quick_search_shortcut", json{{"accelerator", cmd.substr(4)}});
    // The brackets make an empty result visible: switching the shortcut off logs "ok []".
    log_line(r ? "ok [" + r->get<std::string>() + "]" : "err " + r.error());
  } else {
    // Any other text, such as the "sync" that press() sends, is answered too and so works as a
    // marker in the log.
    log_line(".");
  }
  return TRUE;
}

// The order matters: the desktop is in place before the facility is installed, and "ready" is
// logged only once stdin is watched, since SetUp() takes that line as leave to send commands.
int run_shortcut_child() {
  child_log = std::getenv("QUILLET_SHORTCUT_LOG");
  if (!gtk_init_check(nullptr, nullptr)) return 3;
  // Only a pointer is handed over, so the object has to outlive the main loop.
  static LoggingDesktop desktop;
  platform::set_desktop(&desktop);
  install_shortcut_facility();
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_command, nullptr);
  log_line("ready");
  gtk_main();
  return 0;
}

// The initialiser calls child_role during static initialisation, not from within a test.
const int shortcut_role = testing_x11::child_role("shortcut", run_shortcut_child);

// --- accelerator texts -----------------------------------------------------------------

TEST(ShortcutAccelerator, TranslatesEveryFormThePageProduces) {
  const std::pair<const char*, const char*> ok[] = {
      {"Ctrl+Alt+Space", "<Ctrl><Alt>space"},
      {"Ctrl+Super+K", "<Ctrl><Super>k"},
      {"F9", "F9"},
      {"Ctrl+Super+Alt+Shift+F12", "<Ctrl><Super><Alt><Shift>F12"},
      {"Alt+Shift+0", "<Alt><Shift>0"},
      {"ctrl + alt + z", "<Ctrl><Alt>z"},
      {"CommandOrControl+Shift+Enter", "<Ctrl><Shift>Return"},
  };
  for (const auto& [in, out] : ok)
    EXPECT_EQ(shortcut::to_keybinder(in).value_or("error"), out) << in;
  // Every combination of the page's modifiers with each of its main keys is accepted.
  std::vector<std::string> keys{"Space"};
  for (char c = 'A'; c <= 'Z'; ++c) keys.emplace_back(1, c);
  for (char c = '0'; c <= '9'; ++c) keys.emplace_back(1, c);
  for (int f = 1; f <= 12; ++f) keys.push_back("F" + std::to_string(f));
  const char* mods[] = {"Ctrl", "Super", "Alt", "Shift"};
  // Each bit of mask switches on one entry of mods: 0 gives the bare key and 5 gives "Ctrl+Alt+".
  // With 49 keys that makes 784 texts.
  for (int mask = 0; mask < 16; ++mask)
    for (const auto& key : keys) {
      std::string text;
      for (int m = 0; m < 4; ++m)
        if (mask & (1 << m)) text += std::string(mods[m]) + "+";
      text += key;
      auto r = shortcut::to_keybinder(text);
      ASSERT_TRUE(r.has_value()) << text;
      guint keyval = 0;
      GdkModifierType gm{};
      // GTK sets keyval to 0 for a text it cannot parse, so this checks that the result is usable
      // and not merely that one was returned.
      gtk_accelerator_parse(r->c_str(), &keyval, &gm);
      EXPECT_NE(keyval, 0u) << text << " -> " << *r;
    }
  // In order: no key after the plus, modifiers alone, two main keys, an unknown name, a modifier
  // after the key, and an empty part.
  for (const char* bad : {"Ctrl+", "Ctrl+Alt", "A+B", "Ctrl+Bogus", "Space+Ctrl", "Ctrl++K"})
    EXPECT_FALSE(shortcut::to_keybinder(bad).has_value()) << bad;
  EXPECT_EQ(shortcut::to_keybinder("Ctrl+Bogus").error(), "无法识别的按键“Bogus”");
}

// --- registration against a real X server ----------------------------------------------

class ShortcutX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLET_REQUIRE_TOOL(testing_x11::XSession::available(), "Xvfb or openbox");
    // Set before start(), so that TearDown() also stops a session that came up only in part.
    started_ = true;
    ASSERT_TRUE(session_.start()) << "Xvfb with openbox did not start";
    log_ = session_.home() / "shortcut.log";
    const std::string log = log_.string();
    child_ = testing_x11::spawn_with_input(
        {"/proc/self/exe"},
        session_.env({{"QUILLET_TEST_ROLE", "shortcut"}, {"QUILLET_SHORTCUT_LOG", log.c_str()}}),
        &commands_);
    ASSERT_GT(child_, 0);
    // The first line is "ready"; nothing may be sent before it is there.
    ASSERT_TRUE(testing_x11::wait_until([&] { return lines().size() == 1; }))
        << "child did not start";
  }
  void TearDown() override {
    // Closing the pipe first gives the child its end of input. The session goes last, so the
    // display is still there while the child stops.
    if (commands_ >= 0) close(commands_);
    testing_x11::stop(child_);
    if (started_) session_.stop();
  }

  // Reads the whole log afresh on each call. A log that does not exist yet gives an empty list, so
  // polling may begin before the child has written anything.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
  }

  // Sends a command and returns the line it logged.
  std::string command(const std::string& cmd) {
    // The count taken before writing is the index of the answer: with only "ready" in the log it
    // is 1, and the reply is all[1].
    const size_t before = lines().size();
    const std::string line = cmd + "\n";
    EXPECT_EQ(write(commands_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    testing_x11::wait_until([&] { return lines().size() > before; });
    auto all = lines();
    return all.size() > before ? all[before] : "no answer";
  }

  // Presses and releases a combination; returns what the child logged in the meantime.
  std::vector<std::string> press(const std::string& keys) {
    const size_t before = lines().size();
    EXPECT_EQ(session_.run({"xdotool", "key", keys}), 0);
    // A marker round-trip through the child's main loop: everything the key press caused
    // has been handled once it is answered.
    std::this_thread::sleep_for(300ms);
    command("sync");
    auto all = lines();
    std::vector<std::string> out(all.begin() + static_cast<long>(before), all.end() - 1);
    return out;
  }

  testing_x11::XSession session_;
  bool started_ = false;
  fs::path log_;
  pid_t child_ = -1;
  int commands_ = -1;
};

const std::vector<std::string> kSummoned = {"show", "event ql-quick-search null"};

TEST_F(ShortcutX11, PressingTheShortcutSummonsOnce) {
  // The blanks around the accelerator are still there when the command gets it; the answer shows
  // the trimmed text.
  EXPECT_EQ(command("set   Ctrl+Alt+Space \t"), "ok [Ctrl+Alt+Space]");
  EXPECT_EQ(press("ctrl+alt+space"), kSummoned);                    // the release emits nothing
  EXPECT_EQ(command("set Ctrl+Alt+Space"), "ok [Ctrl+Alt+Space]");  // same one again
  EXPECT_EQ(press("ctrl+alt+space"), kSummoned);
  EXPECT_EQ(command("set Ctrl+Super+K"), "ok [Ctrl+Super+K]");
  EXPECT_TRUE(press("ctrl+alt+space").empty());  // the previous one is gone
  EXPECT_EQ(press("ctrl+super+k"), kSummoned);
  EXPECT_EQ(command("set    "), "ok []");  // blank turns it off
  EXPECT_TRUE(press("ctrl+super+k").empty());
  EXPECT_EQ(command("set F9"), "ok [F9]");
  EXPECT_EQ(press("F9"), kSummoned);
}

TEST_F(ShortcutX11, CombinationHeldByAnotherClientLeavesNoShortcut) {
  EXPECT_EQ(command("set F9"), "ok [F9]");
  Display* other = XOpenDisplay(session_.display().c_str());
  ASSERT_NE(other, nullptr);
  const KeyCode space = XKeysymToKeycode(other, XK_space);
  XGrabKey(other, space, ControlMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync,
           GrabModeAsync);
  // Waits until the server has handled the grab. Otherwise the child's attempt could arrive first
  // and succeed.
  XSync(other, False);

  const std::string answer = command("set Ctrl+Alt+Space");
  // Only the start is compared, as the reason that follows is not fixed here.
  EXPECT_TRUE(answer.starts_with("err 快捷键 Ctrl+Alt+Space 设置失败，可能已被其他软件占用："))
      << answer;
  EXPECT_TRUE(press("F9").empty());  // the previous shortcut is not restored

  // The foreign grab has to go before the next key press. While it is held, that client would take
  // the key and silence from the child would prove nothing.
  XUngrabKey(other, space, ControlMask | Mod1Mask, DefaultRootWindow(other));
  XCloseDisplay(other);
  EXPECT_TRUE(press("ctrl+alt+space").empty());  // and the failed one holds nothing either
  EXPECT_EQ(command("set Ctrl+Alt+Space"), "ok [Ctrl+Alt+Space]");
}

TEST_F(ShortcutX11, UnparsableTextAndBrokenState) {
  EXPECT_EQ(command("set Ctrl+Alt+Bogus"),
            "err 快捷键 Ctrl+Alt+Bogus 设置失败，可能已被其他软件占用：无法识别的按键“Bogus”");
  EXPECT_EQ(command("poison"), "poisoned");
  // The text is a valid accelerator, so the error comes from the poisoned state, and it lacks the
  // usual "设置失败" wording.
  EXPECT_EQ(command("set Ctrl+Alt+Space"), "err 快捷键状态异常，请重启软件");
}

}  // namespace
}  // namespace quillet
