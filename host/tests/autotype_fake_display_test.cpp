// The typing engine's own logic (which window it brings forward, what it sends in which order,
// one job at a time, stopping at shutdown) against a recording display, without an X server.
// AutotypeX11 (autotype_engine_test.cpp) checks the same engine through the real X11 adapter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/clock.h"
#include "commands/command.h"
#include "integrations/autotype.h"
#include "integrations/bridge_server.h"
#include "platform/fake/fake_typing.h"

namespace quillet {
namespace {

using Events = std::vector<std::string>;

// Fills in what a window needs to be a candidate: visible, titled and with a pid other than 0. The
// class stays unset, so the choice rests on program and title.
platform::TopWindow window(std::uint64_t id, const std::string& program, const std::string& title,
                           bool minimised = false) {
  platform::TopWindow w;
  w.id = id;
  w.pid = static_cast<long>(id) + 1000;
  w.program = program;
  w.title = title;
  w.visible = true;
  w.minimised = minimised;
  return w;
}

// What the typing jobs sent, without the window and connection events.
Events keys_sent(const platform::fake::FakeTyping& display) {
  Events out;
  // The alt-tab event is dropped as well, though it is a key combination, because it belongs to
  // bringing a window forward.
  for (const auto& e : display.events())
    if (e.starts_with("type:") || e.starts_with("press:") || e == "release-modifiers")
      out.push_back(e);
  return out;
}

class AutotypeFakeDisplay : public ::testing::Test {
 protected:
  // A Wayland variable from the developer's session would make the command refuse before it
  // reached the fake display.
  void SetUp() override {
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) {
      if (const char* v = getenv(name)) saved_.emplace_back(name, v);
      unsetenv(name);
    }
    bridge::reset_state_for_testing();
    base::set_process_clock(&clock_);
    // The editor stands in front and the browser is minimised behind it, so taking the front
    // window and choosing by rank give different answers.
    display_.windows = {window(7, "gedit", "notes.txt - gedit"),
                        window(9, "firefox-esr", "Sign in - Mozilla Firefox", true)};
  }
  // The clock is a member of the fixture, so the global pointer to it must not outlive the test.
  void TearDown() override {
    base::set_process_clock(nullptr);
    bridge::reset_state_for_testing();
    for (const auto& [n, v] : saved_) setenv(n.c_str(), v.c_str(), 1);
  }
  CommandResult type(json args) {
    // 200 ms is the shortest wait the command keeps, since smaller values are raised to it.
    if (!args.contains("delayMs")) args["delayMs"] = 200;
    return dispatch_command("autotype_credentials", args);
  }
  Events keystrokes() const { return keys_sent(display_); }

  base::ManualClock clock_{5'000'000};
  // No test registers a display: a FakeTyping is in use once it exists, and one created inside a
  // test takes over from this one.
  platform::fake::FakeTyping display_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(AutotypeFakeDisplay, SwitchBringsTheBrowserForwardThenSendsEachStreamInOrder) {
  auto r = type({{"sequence", "switch_full"}, {"username", "alice"}, {"password", "s3 cret"}});
  ASSERT_TRUE(r.has_value()) << r.error();
  // The job runs on after the command has answered, and closing the keyboard is its last event.
  // Events read earlier could be incomplete.
  ASSERT_TRUE(display_.wait_for("close"));
  const Events events = display_.events();
  // The minimised browser wins over the editor in front, before anything is typed.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(Events(events.begin(), events.begin() + 3),
            (Events{"open", "list-windows", "activate:9"}));
  // The numbers after Tab and Enter are the durations plan gives those steps. The second release
  // comes right before Tab.
  EXPECT_EQ(keystrokes(), (Events{"release-modifiers", "type:alice", "release-modifiers",
                                  "press:Tab:50", "type:s3 cret", "press:Enter:35"}));
  EXPECT_EQ(display_.open_keyboards(), 0);
  // 200 ms plus 6 s stays below the minimum of 8 s, so the deadline is start plus 8000.
  EXPECT_EQ(bridge::suppression_deadline(), 5'000'000u + 8000);
}

TEST_F(AutotypeFakeDisplay, SequencesDecideWhatIsSent) {
  struct Case {
    const char* sequence;
    const char *user, *password;
    Events sent;
  };
  // Whether a job starts depends on the credentials given, not on the sequence using them. An
  // unknown sequence, or one whose field is empty while the other is filled, still runs and sends
  // a lone release.
  const Case cases[] = {
      {"switch_user_next", "bob", "pw", {"release-modifiers", "type:bob", "press:Enter:35"}},
      {"switch_pass_submit", "bob", "pw", {"release-modifiers", "type:pw", "press:Enter:35"}},
      {"switch_full", "", "pw", {"release-modifiers", "type:pw", "press:Enter:35"}},
      {"switch_user_next", "", "pw", {"release-modifiers"}},
      {"no_such_sequence", "bob", "pw", {"release-modifiers"}},
  };
  for (const auto& c : cases) {
    // A new display for each case keeps the events apart. It lists no windows, so switching ends
    // in alt-tab, which keys_sent leaves out.
    platform::fake::FakeTyping display;
    auto r = type({{"sequence", c.sequence}, {"username", c.user}, {"password", c.password}});
    ASSERT_TRUE(r.has_value()) << c.sequence << ": " << r.error();
    // Also keeps the local display alive until the job has finished with it.
    ASSERT_TRUE(display.wait_for("close")) << c.sequence;
    EXPECT_EQ(keys_sent(display), c.sent) << c.sequence;
  }
}

TEST_F(AutotypeFakeDisplay, WindowChoiceFallsBackToFocusThenToAltTab) {
  struct Case {
    const char* name;
    std::vector<platform::TopWindow> windows;
    bool activation_works, focus_works;
    Events expected;
  };
  const std::vector<platform::TopWindow> browser = {window(9, "chromium", "Example - Chromium")};
  // Each means is tried only after the one before it failed: activate, then focus, then alt-tab.
  // The keyboard is closed on all these paths.
  const Case cases[] = {
      {"activated", browser, true, true, {"open", "list-windows", "activate:9", "close"}},
      {"focused", browser, false, true, {"open", "list-windows", "activate:9", "focus:9", "close"}},
      {"neither",
       browser,
       false,
       false,
       {"open", "list-windows", "activate:9", "focus:9", "alt-tab", "close"}},
      // Only windows that cannot take input: back to the previous window instead.
      {"nothing to choose",
       {window(3, "panel", "")},
       true,
       true,
       {"open", "list-windows", "alt-tab", "close"}},
  };
  for (const auto& c : cases) {
    platform::fake::FakeTyping display;
    display.windows = c.windows;
    display.activation_works = c.activation_works;
    display.focus_works = c.focus_works;
    // Called directly rather than through a job, so the events are complete on return and no wait
    // is needed.
    autotype::activate_target_window();
    EXPECT_EQ(display.events(), c.expected) << c.name;
  }
}

// A switch would pick the minimised browser from the same windows; a launch must not even list
// them.
TEST_F(AutotypeFakeDisplay, LaunchTypesIntoTheWindowInFrontWithoutChoosingOne) {
  auto r = type({{"sequence", "launch_user_next"}, {"skipOpen", true}, {"username", "carol"}});
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_TRUE(display_.wait_for("close"));
  for (const auto& e : display_.events())
    EXPECT_FALSE(e == "list-windows" || e.starts_with("activate:")) << e;
  EXPECT_EQ(keystrokes(), (Events{"release-modifiers", "type:carol", "press:Enter:35"}));
}

TEST_F(AutotypeFakeDisplay, WithoutADisplayItSaysSoAndSendsNothing) {
  display_.display_available = false;
  auto r = type({{"sequence", "switch_full"}, {"username", "alice"}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), autotype::kNoDisplay);
  // Not even an open is recorded: the call fails before a job starts.
  EXPECT_TRUE(display_.events().empty());
}

TEST_F(AutotypeFakeDisplay, TwoJobsTypeOneAfterTheOtherInCallOrder) {
  ASSERT_TRUE(
      type({{"sequence", "switch_full"}, {"username", "first-user"}, {"password", "first-pw"}})
          .has_value());
  ASSERT_TRUE(type({{"sequence", "switch_user_next"}, {"username", "second-user"}}).has_value());
  // Waits for the second close, one for each job.
  ASSERT_TRUE(display_.wait_for("close", 2));
  Events typed;
  for (const auto& e : keystrokes())
    if (e.starts_with("type:")) typed.push_back(e);
  // The first job's password comes before the second user name, so the jobs do not alternate
  // between steps.
  EXPECT_EQ(typed, (Events{"type:first-user", "type:first-pw", "type:second-user"}));
}

TEST_F(AutotypeFakeDisplay, ShutdownStopsTypingAtTheNextStep) {
  // The program starts shutting down while the user name is being typed: the password never
  // follows, and shutdown waits for the job to give its keyboard back.
  display_.on_event = [this](const std::string& e) {
    // Runs in the middle of the job, as soon as the user name has been recorded.
    if (e == "type:alice") display_.stop_all_and_restore();
  };
  ASSERT_TRUE(type({{"sequence", "switch_full"}, {"username", "alice"}, {"password", "secret"}})
                  .has_value());
  ASSERT_TRUE(display_.wait_for("close"));
  // The second release, Tab, the password and Enter would have come next; none of them is sent.
  EXPECT_EQ(keystrokes(), (Events{"release-modifiers", "type:alice"}));

  // A job still in its opening delay types nothing at all.
  platform::fake::FakeTyping fresh;
  fresh.windows = display_.windows;
  ASSERT_TRUE(
      type({{"sequence", "switch_full"}, {"username", "bob"}, {"password", "pw"}}).has_value());
  // Called while the job should still be in its 200 ms wait.
  autotype::shutdown();
  // A zero timeout passes only if the event is already there when shutdown returns.
  EXPECT_TRUE(fresh.wait_for("close", 1, std::chrono::milliseconds(0)));  // shutdown waited for it
  EXPECT_TRUE(fresh.wait_for("stop", 1, std::chrono::milliseconds(0)));
  // Even the release is missing, because the wait is the first step of the plan.
  EXPECT_EQ(keys_sent(fresh), Events{});
}

}  // namespace
}  // namespace quillet
