/*
 * Checks typing from its pure decisions up to real keystrokes. The first tests call plan,
 * effective_delay, suppression_until and choose_target directly with made-up values. The
 * AutotypeCommand tests send autotype_credentials through dispatch_command with a fake desktop, a
 * fixed clock and no display variables, so they see refusals, opened addresses and deadlines but
 * no typing. The AutotypeX11 tests send the same command under a shared X server while a receiver
 * process writes what reaches it to a file. The command answers before its typing is done, so
 * those tests poll that file. Both fixtures change process-wide state such as environment
 * variables, which their TearDown has to deal with even after a failed test.
 */
#include <gtest/gtest.h>

#include "requirements.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <climits>
#include <deque>
#include <filesystem>

#include "integrations/autotype.h"
#include "base/clock.h"
#include "integrations/bridge_server.h"
#include "commands/command.h"
#include "platform/desktop.h"
#include "fake_desktop.h"
#include "xvfb_session.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using autotype::Step;
namespace fs = std::filesystem;

// --- what a call types, and when -------------------------------------------------------

TEST(AutotypePlan, SequencesTypeTheirStreams) {
  // The 480 ms of wait is the delay handed to plan below; the other durations come from plan
  // itself.
  const Step wait{Step::Wait, 480ms, {}}, release{Step::ReleaseModifiers, 0ms, {}};
  const Step user{Step::Type, 0ms, "ana"}, pass{Step::Type, 0ms, "pw"};
  // The gaps sit at fixed places: 220 ms between user name and Tab, 280 ms between Tab and
  // password, 180 ms before Enter.
  const Step gap220{Step::Wait, 220ms, {}}, tab{Step::Tab, 50ms, {}}, gap280{Step::Wait, 280ms, {}};
  const Step gap180{Step::Wait, 180ms, {}}, enter{Step::Enter, 35ms, {}};
  struct Case {
    const char* sequence;
    std::string user, pass;
    std::vector<Step> steps;
  };
  // Enter follows only when something has been typed. A sequence whose one field is empty, and a
  // name plan does not know such as switch_everything, both end after wait and release. With both
  // fields filled, the full form releases modifiers again right before Tab, since a modifier held
  // at that moment would change what Tab does.
  const Case cases[] = {
      {"switch_full",
       "ana",
       "pw",
       {wait, release, user, gap220, release, tab, gap280, pass, gap180, enter}},
      {"launch_full",
       "ana",
       "pw",
       {wait, release, user, gap220, release, tab, gap280, pass, gap180, enter}},
      {"switch_full",
       "ana",
       "",
       {wait, release, user, gap180, enter}},  // no Tab without a password
      {"switch_full", "", "pw", {wait, release, pass, gap180, enter}},
      {"launch_user_next", "ana", "pw", {wait, release, user, gap180, enter}},
      {"switch_user_next", "", "pw", {wait, release}},
      {"switch_pass_submit", "ana", "pw", {wait, release, pass, gap180, enter}},
      {"switch_pass_submit", "ana", "", {wait, release}},
      {"switch_everything", "ana", "pw", {wait, release}},
  };
  // Whole lists are compared, so an extra, missing or reordered step fails too.
  for (const auto& c : cases)
    EXPECT_EQ(autotype::plan(c.sequence, c.user, c.pass, 480ms), c.steps) << c.sequence;
}

// The requested delay is used in two ways: the wait before typing is held between 200 and 12000
// ms, while the suppression deadline is worked out from the number as given.
TEST(AutotypePlan, DelaysAndSuppressionDeadline) {
  EXPECT_EQ(autotype::effective_delay("switch_full", 50), 200ms);
  EXPECT_EQ(autotype::effective_delay("switch_full", 60000), 12000ms);
  EXPECT_EQ(autotype::effective_delay("launch_full", 700), 700ms);
  // Without a requested delay the name's beginning decides: launch names, even unknown ones, wait
  // 2600 ms, and the other names here wait 480 ms.
  EXPECT_EQ(autotype::effective_delay("launch_full", std::nullopt), 2600ms);
  EXPECT_EQ(autotype::effective_delay("launch_whatever", std::nullopt), 2600ms);
  EXPECT_EQ(autotype::effective_delay("switch_full", std::nullopt), 480ms);
  EXPECT_EQ(autotype::effective_delay("other", std::nullopt), 480ms);
  // No delay given means 14 s: 1000 + 14000 = 15000.
  EXPECT_EQ(autotype::suppression_until(1000, std::nullopt), 15000u);
  // 50 + 6000 is only 6050, so the minimum applies: 1000 + 8000 = 9000.
  EXPECT_EQ(autotype::suppression_until(1000, 50), 9000u);               // at least 8 s
  EXPECT_EQ(autotype::suppression_until(1000, 60000), 67000u);           // unclamped delay + 6 s
  // A plain unsigned addition would wrap round to a small number, a deadline already in the past.
  EXPECT_EQ(autotype::suppression_until(1000, UINT64_MAX), UINT64_MAX);  // saturates
}

// --- choosing the window ---------------------------------------------------------------

std::string ascii_lower_for_test(std::string s) {
  // tolower is undefined for negative values other than EOF, which bytes above 127 would be where
  // char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Builds a window that can take input. Fields not set here keep WindowInfo's defaults, and the
// test of skipped windows changes them one at a time.
autotype::WindowInfo win(std::uint64_t id, std::string program, std::string cls, std::string title,
                         bool minimised = false) {
  autotype::WindowInfo w;
  w.id = id;
  // Counting from 1000 keeps the pid away from 0 and from 42, the two values for which a window is
  // passed over.
  w.pid = 1000 + static_cast<long>(id);
  w.program = std::move(program);
  w.cls = std::move(cls);
  w.instance = ascii_lower_for_test(w.cls);
  w.title = std::move(title);
  w.minimised = minimised;
  return w;
}

// Windows are listed front first. The cases fix four ranks: a visible browser (A), another
// Chromium program (C), a minimised browser (B), then an ordinary window (D). Rank decides before
// position, and position only settles equal ranks.
TEST(AutotypeWindowChoice, PrefersBrowsersThenChromiumAppsThenAnything) {
  using W = std::vector<autotype::WindowInfo>;
  const auto editor = win(1, "gedit", "Gedit", "notes.txt - gedit");
  const auto firefox_min = win(2, "firefox-esr", "firefox-esr", "Mozilla Firefox", true);
  const auto chromium = win(3, "chromium", "Chromium", "New Tab - Chromium");
  // Ranks below a minimised browser, unlike slack, which beats one.
  const auto wechat = win(4, "wechat", "WeChat", "微信");
  const auto slack = win(5, "slack", "Slack", "Slack | general");
  // Neither program nor class names a browser here; the word in the title lifts it from rank C to
  // A.
  const auto browser_word = win(6, "someapp", "electron", "某某浏览器 - 首页");
  // The title names a browser, but the program is excluded. It does not count as a Chromium
  // program either: behind the editor it loses to it.
  const auto code_titled = win(7, "code", "Code", "Google Chrome notes - Visual Studio Code");
  // The class says nothing, so the match rests on the program name, with upper case and the .exe
  // ending ignored.
  const auto exe_name = win(8, "Chrome.EXE", "unknown", "Some page");
  const auto gecko_unknown = win(9, "whatever", "Navigator", "Page");
  struct Case {
    const char* what;
    W windows;
    std::optional<std::uint64_t> chosen;
  };
  const Case cases[] = {
      {"minimised browser behind an editor: the browser (B) over the editor (D)",
       {editor, firefox_min},
       2},
      {"a chat program on Chromium windows is not taken for a browser", {wechat, firefox_min}, 2},
      {"another Chromium program (C) beats a minimised browser (B)", {slack, firefox_min}, 5},
      {"a Chromium program titled with a browser word is a browser (A)",
       {slack, editor, browser_word},
       6},
      {"a visible browser wins wherever it stands", {editor, slack, firefox_min, chromium}, 3},
      {"an excluded program is never a browser, whatever its title", {code_titled, firefox_min}, 2},
      {"only ordinary windows: the front one", {editor, code_titled}, 1},
      {"program names of other systems count without .exe", {editor, exe_name}, 8},
      {"a Gecko window class marks a browser", {editor, gecko_unknown}, 9},
      {"nothing at all", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The answer is a position in the list, not an id; it is turned into an id below so that a
    // case can be read against the windows named above. 42 plays this program's own pid.
    auto index = autotype::choose_target(c.windows, 42);
    std::optional<std::uint64_t> chosen;
    if (index) chosen = c.windows[*index].id;
    EXPECT_EQ(chosen, c.chosen) << c.what;
  }
}

// Each window added first would be taken as a visible browser but for the change made to it, and
// the plain editor stands last. If one of the checks stops working, its window is chosen instead
// of the editor.
TEST(AutotypeWindowChoice, PassesOverWindowsThatCannotTakeInput) {
  auto target = win(1, "gedit", "Gedit", "ok");
  std::vector<autotype::WindowInfo> skipped;
  auto add = [&](auto change) {
    // The id tells which change slipped through: 100 is the invisible window, 103 the one without
    // a title.
    auto w = win(100 + skipped.size(), "chromium", "Chromium", "A page - Chromium");
    change(w);
    skipped.push_back(w);
  };
  add([](auto& w) { w.visible = false; });
  add([](auto& w) { w.has_owner = true; });
  add([](auto& w) { w.tool = true; });
  add([](auto& w) { w.title.clear(); });
  add([](auto& w) { w.pid = 0; });
  add([](auto& w) { w.pid = 42; });  // this program
  // Progman is the class of the Windows desktop itself. With the program renamed it would still
  // rank as an ordinary window ahead of the editor, so only the class can rule it out.
  add([](auto& w) {
    w.cls = w.instance = "Progman";
    w.program = "x";
  });
  // The title alone rules this one out: its pid is 1107, not 42.
  add([](auto& w) { w.title = "Quillet Tessik密码本 - Chromium"; });
  // An ordinary window that is minimised is not brought back, while a minimised browser is.
  add([](auto& w) {
    w.program = "gedit";
    w.cls = w.instance = "gedit";
    w.minimised = true;
  });
  // Last place matters: an ordinary window that wrongly passed would be chosen before this one.
  skipped.push_back(target);
  auto index = autotype::choose_target(skipped, 42);
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(skipped[*index].id, 1u);
}

// --- the command ----------------------------------------------------------------------

class AutotypeCommand : public ::testing::Test {
 protected:
  // Only variables that were set are saved, so TearDown does not create any that were missing.
  // With all three gone the command finds no display, and a call with something to type must fail.
  void SetUp() override {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) {
      if (const char* v = getenv(name)) saved_.emplace_back(name, v);
      unsetenv(name);
    }
    platform::set_desktop(&desktop_);
    bridge::reset_state_for_testing();
    // The clock stands still, so deadlines can be compared exactly.
    base::set_process_clock(&clock_);
  }
  // The desktop and clock are members of the fixture, so the global pointers to them must be
  // cleared before it is destroyed.
  void TearDown() override {
    platform::set_desktop(nullptr);
    base::set_process_clock(nullptr);
    bridge::reset_state_for_testing();
    // A test sets this one itself; without the unset it would leak into later tests when it was
    // not set before.
    unsetenv("WAYLAND_DISPLAY");
    for (const auto& [n, v] : saved_) setenv(n.c_str(), v.c_str(), 1);
  }
  CommandResult call(json args) { return dispatch_command("autotype_credentials", args); }
  base::ManualClock clock_{1'000'000};
  testing_env::FakeDesktop desktop_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// An address without a scheme is refused like a wrong scheme; it is not completed to http.
TEST_F(AutotypeCommand, RefusesAddressesThatAreNotWebPages) {
  for (const char* url : {"", "   ", "ftp://example.com", "javascript:alert(1)",
                          "file:///etc/passwd", "example.com"}) {
    // There is a user name to type and no display, so getting the address error shows that the
    // address is checked first.
    auto r = call({{"url", url}, {"sequence", "launch_full"}, {"username", "a"}});
    ASSERT_FALSE(r.has_value()) << url;
    EXPECT_EQ(r.error(), "仅支持 http/https 协议的网址跳转与自动填充");
  }
  EXPECT_TRUE(desktop_.opened.empty());
  EXPECT_EQ(bridge::suppression_deadline(), 0u);  // refused before anything else happened
}

// No user name or password is given, so success does not depend on a display.
TEST_F(AutotypeCommand, OpensRaisesDeadlineAndReturnsNullWhenNothingToType) {
  auto r =
      call({{"url", "  HTTPS://Example.com/login "}, {"sequence", "launch_full"}, {"delayMs", 50}});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, json(nullptr));
  // Surrounding blanks are cut off, the scheme is matched in either case, and the address is
  // otherwise passed on unchanged.
  EXPECT_EQ(desktop_.opened, (std::vector<std::string>{"HTTPS://Example.com/login"}));
  // The delay of 50 ms plus 6 s is below the 8 s minimum.
  EXPECT_EQ(bridge::suppression_deadline(), 1'000'000u + 8000);

  // skipOpen: no refusal for an empty address and nothing opened; default delay -> 14 s.
  r = call({{"url", nullptr}, {"sequence", "launch_full"}, {"skipOpen", true}});
  ASSERT_TRUE(r.has_value());
  // Still the one address from the first call.
  EXPECT_EQ(desktop_.opened.size(), 1u);
  EXPECT_EQ(bridge::suppression_deadline(), 1'000'000u + 14000);

  // The same link error as open_external_url, not the bare system text.
  desktop_.open_answer = std::unexpected(
      platform::LaunchError{4, "No application is registered as handling this file"});
  // With a user name and no display, this call could also fail for want of a display; the link
  // error comes first because opening happens before that check.
  r = call({{"url", "http://x.test"}, {"sequence", "launch_user_next"}, {"username", "a"}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(),
            "无法唤起默认浏览器 (code=4): No application is registered as handling this file");
  EXPECT_EQ(dispatch_command("open_external_url", {{"url", "http://x.test"}}).error(), r.error());
}

TEST_F(AutotypeCommand, SaysSoWhenItCannotType) {
  // Without an X display, and in a Wayland session, the command fails instead of typing
  // into nowhere, but only once there is something to type.
  auto r = call({{"username", "a"}, {"delayMs", 200}});
  // No sequence was named, yet the call gets as far as needing a display.
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), autotype::kNoDisplay);
  // DISPLAY is still unset, so the Wayland refusal must take precedence over the missing display.
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  r = call({{"username", "a"}, {"sequence", "switch_full"}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), autotype::kWaylandRefusal);
  // Nothing to type, so even a Wayland session is no reason to fail.
  EXPECT_TRUE(call({{"sequence", "switch_full"}}).has_value());
}

// The error has to be about the type, not the missing display: arguments are read before a display
// is looked for.
TEST_F(AutotypeCommand, DelayMustBeAnUnsignedInteger) {
  for (double bad : {-1.0, 2.5}) {
    auto r = call({{"username", "a"}, {"delayMs", bad}});
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("invalid type"), std::string::npos) << r.error();
  }
}

// --- typing into real X clients ---------------------------------------------------------

class AutotypeX11 : public ::testing::Test {
 protected:
  // One X server serves the whole suite. When the tools are missing the pointer stays null and
  // SetUp reports it for each test.
  static void SetUpTestSuite() {
    if (!testing_x11::XSession::available()) return;
    session_ = new testing_x11::XSession();
    if (!session_->start()) {
      // Cleaning up has to come before FAIL, which returns from the function. The null pointer
      // then makes SetUp stop the tests instead of letting them use a dead server.
      session_->stop();
      delete session_;
      session_ = nullptr;
      FAIL() << "Xvfb with openbox did not start";
    }
  }
  static void TearDownTestSuite() {
    // Typing threads give their spare keycodes back 1.5 s after the last key; let them
    // finish before their X server goes away.
    std::this_thread::sleep_for(2500ms);
    // The session is null when the tools were missing or the start failed; delete accepts that.
    if (session_) session_->stop();
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override {
    QUILLET_REQUIRE_TOOL(testing_x11::XSession::available(), "Xvfb or openbox");
    ASSERT_NE(session_, nullptr);
    if (const char* d = getenv("DISPLAY")) saved_display_ = d;
    // The engine runs inside this process and takes its display from the environment, so the
    // variable has to name the private server.
    setenv("DISPLAY", session_->display().c_str(), 1);
    // Left set, this would make the command refuse as in a Wayland session.
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_SESSION_TYPE");
    // The server outlives each test, and the layout test leaves it on fr.
    session_->run({"setxkbmap", "us"});
    bridge::reset_state_for_testing();
  }
  void TearDown() override {
    for (auto& r : receivers_) testing_x11::stop(r.pid);
    // A test may leave modifiers pressed, and the next one would inherit them from the shared
    // server. TearDown also runs when SetUp failed, hence the null check.
    if (session_) session_->run({"xdotool", "keyup", "ctrl", "shift", "alt"});
    if (saved_display_.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", saved_display_.c_str(), 1);
  }

  struct Receiver {
    pid_t pid = -1;
    fs::path out;
    // The window id as text, just as the receiver wrote it, handed on to xdotool.
    std::string xid;
  };

  // A GTK window with a text view in a separate process; what arrives lands in `out`.
  Receiver& start_receiver(const std::string& cls, const std::string& title) {
    Receiver r;
    // Static, so names differ between tests that share one home folder; a ready file left by an
    // earlier receiver would otherwise end the wait too soon.
    static int serial = 0;
    r.out = session_->home() / ("typed-" + std::to_string(++serial));
    // Keeps the path alive for the c_str pointer used in the spawn call.
    const std::string out = r.out.string();
    // Starts this same test binary again; the role variable turns the child into a receiver.
    r.pid = testing_x11::spawn({"/proc/self/exe"},
                               session_->env({{"QUILLET_TEST_ROLE", "receiver"},
                                              {"QUILLET_RECEIVER_OUT", out.c_str()},
                                              {"QUILLET_RECEIVER_CLASS", cls.c_str()},
                                              {"QUILLET_RECEIVER_TITLE", title.c_str()}}));
    EXPECT_GT(r.pid, 0);
    // The child creates this file once its window is up, with the window id in it. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    const fs::path ready = r.out.string() + ".ready";
    EXPECT_TRUE(testing_x11::wait_until([&] { return fs::exists(ready); }, 30s))
        << "receiver did not start";
    r.xid = testing_x11::read_file(ready);
    receivers_.push_back(r);
    return receivers_.back();
  }

  static std::string typed(const Receiver& r) { return testing_x11::read_file(r.out); }

  // Returns whatever is there after at most 30 s, so a failed comparison shows the text that did
  // arrive.
  std::string wait_for_text(const Receiver& r, const std::string& expected) {
    testing_x11::wait_until([&] { return typed(r) == expected; }, 30s);
    return typed(r);
  }

  // Null unless the suite's server started.
  static testing_x11::XSession* session_;
  std::string saved_display_;
  std::deque<Receiver> receivers_;  // references stay valid as receivers are added
};
testing_x11::XSession* AutotypeX11::session_ = nullptr;

// Three layouts one after another: each job's spare keycodes are given back before the next
// job (under another layout) looks for free ones, and every rebound keycode is read back
// before its key is sent.
TEST_F(AutotypeX11, SwitchFullArrivesExactlyUnderAnyLayout) {
  const std::string user = "ana.lópez@exämple.com{~}|€ß";
  const std::string password = "Zy!\"§$%&/()=?`´^°<>|\\'#+*-_,.;:µ中文密码😀\r\n🔑Ω";
  // The line break inside the password is dropped: the key emoji follows the smiley directly. The
  // tab and the final newline come from the Tab and Enter steps.
  const std::string expected = user + "\t" + "Zy!\"§$%&/()=?`´^°<>|\\'#+*-_,.;:µ中文密码😀🔑Ω" + "\n";
  auto keymap = [this] { return testing_x11::keyboard_mapping(session_->display()); };
  std::vector<KeySym> layout_map;
  for (const char* layout : {"us", "de", "fr"}) {
    ASSERT_EQ(session_->run({"setxkbmap", layout}), 0) << layout;
    // Taken before typing borrows keycodes. After the loop it holds the fr map, which the last
    // check waits for.
    layout_map = keymap();
    auto& r = start_receiver("gedit", std::string("editor ") + layout);
    auto result = dispatch_command("autotype_credentials", {{"username", user},
                                                            {"password", password},
                                                            {"sequence", "switch_full"},
                                                            {"delayMs", 200}});
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(wait_for_text(r, expected), expected) << "layout " << layout;
    // Leaves the next round with only its own receiver to choose.
    testing_x11::stop(r.pid);
  }
  // The spare keycodes are given back once typing is over: the keymap is as the layout left it.
  EXPECT_TRUE(testing_x11::wait_until([&] { return keymap() == layout_map; }));
}

TEST_F(AutotypeX11, TwoJobsCloseTogetherTypeOneAfterTheOther) {
  // Both need spare keycodes for the same moment; the second may not take the first's.
  const std::string first = "first-äöü€ßçé中文", second = "second-中文😀Ωµ€ß";
  auto& r = start_receiver("gedit", "editor");
  for (const auto& user : {first, second}) {
    auto result =
        dispatch_command("autotype_credentials",
                         {{"username", user}, {"sequence", "switch_user_next"}, {"delayMs", 200}});
    ASSERT_TRUE(result.has_value()) << result.error();
  }
  // Both jobs are due after the same 200 ms, so characters mixed between the two lines would show
  // that they overlapped.
  const std::string expected = first + "\n" + second + "\n";
  EXPECT_EQ(wait_for_text(r, expected), expected);
}

TEST_F(AutotypeX11, HeldControlIsReleasedBeforeTyping) {
  auto& r = start_receiver("gedit", "editor");
  // Nothing in the test lets go of these keys. If the engine did not release them, the letters
  // would arrive as Ctrl+Shift shortcuts and not as text.
  ASSERT_EQ(session_->run({"xdotool", "keydown", "ctrl", "shift"}), 0);
  auto result =
      dispatch_command("autotype_credentials",
                       {{"username", "abc"}, {"sequence", "switch_user_next"}, {"delayMs", 200}});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(wait_for_text(r, "abc\n"), "abc\n");
}

TEST_F(AutotypeX11, SwitchBringsAMinimisedBrowserOverAnEditor) {
  auto& browser = start_receiver("firefox", "Start Page — Mozilla Firefox");
  // With --sync xdotool waits until the window has really changed state; otherwise the command
  // could look at the windows too early.
  ASSERT_EQ(session_->run({"xdotool", "windowminimize", "--sync", browser.xid}), 0);
  auto& editor = start_receiver("gedit", "notes.txt");
  ASSERT_EQ(session_->run({"xdotool", "windowactivate", "--sync", editor.xid}), 0);
  auto result = dispatch_command(
      "autotype_credentials",
      {{"password", "s3cret"}, {"sequence", "switch_pass_submit"}, {"delayMs", 200}});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(wait_for_text(browser, "s3cret\n"), "s3cret\n");
  // Read after the browser has the full text, so keys sent to the wrong window would show here.
  EXPECT_EQ(typed(editor), "");
}

// An empty address is accepted because of skipOpen, and the fake desktop would record an attempt
// to open one.
TEST_F(AutotypeX11, LaunchWithSkipOpenTypesIntoTheWindowInFront) {
  auto& r = start_receiver("gedit", "front");
  testing_env::FakeDesktop desktop;
  platform::set_desktop(&desktop);
  auto result = dispatch_command("autotype_credentials", {{"url", ""},
                                                          {"username", "u"},
                                                          {"password", "p"},
                                                          {"sequence", "launch_full"},
                                                          {"skipOpen", true},
                                                          {"delayMs", 200}});
  // Done before the ASSERT, which may return early and leave the global pointer on a destroyed
  // local.
  platform::set_desktop(nullptr);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(wait_for_text(r, "u\tp\n"), "u\tp\n");
  EXPECT_TRUE(desktop.opened.empty());
}

}  // namespace
}  // namespace quillet
