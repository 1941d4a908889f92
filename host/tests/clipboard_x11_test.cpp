#include <gtest/gtest.h>

#include "requirements.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <fstream>
#include <functional>

#include "shell/bridge.h"
#include "xvfb_session.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// --- child role: the page's clipboard messages in a GTK process of its own -------------
// Started as QUILLET_TEST_ROLE=clipboard: runs each line of stdin (a shell message as the page
// sends it) on the GTK main thread and logs "ok" or "err <text>".

std::string clip_log;

gboolean on_message_line(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* line = nullptr;
  gsize len = 0;
  if (g_io_channel_read_line(channel, &line, &len, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return FALSE;
  }
  auto message = nlohmann::json::parse(std::string(line, len), nullptr, false);
  g_free(line);
  auto r = shell::run_shell_message(message);
  std::ofstream(clip_log, std::ios::app) << (r ? "ok" : "err " + r.error()) << "\n";
  return TRUE;
}

int run_clipboard_child() {
  clip_log = std::getenv("QUILLET_CLIPBOARD_LOG");
  if (!gtk_init_check(nullptr, nullptr)) return 3;
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_message_line, nullptr);
  std::ofstream(clip_log, std::ios::app) << "ready\n";
  gtk_main();
  return 0;
}

const int clipboard_role = testing_x11::child_role("clipboard", run_clipboard_child);

// --- a real X clipboard, read and taken over with xclip ---------------------------------

class ClipboardX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLET_REQUIRE_TOOL(testing_x11::XSession::available() && testing_x11::on_path("xclip"),
                         "Xvfb, openbox or xclip");
    started_ = true;
    ASSERT_TRUE(session_.start()) << "Xvfb with openbox did not start";
    log_ = session_.home() / "clipboard.log";
    const std::string log = log_.string();
    child_ = testing_x11::spawn_with_input(
        {"/proc/self/exe"},
        session_.env({{"QUILLET_TEST_ROLE", "clipboard"}, {"QUILLET_CLIPBOARD_LOG", log.c_str()}}),
        &messages_);
    ASSERT_GT(child_, 0);
    ASSERT_TRUE(testing_x11::wait_until([&] { return lines() == 1; })) << "child did not start";
  }
  void TearDown() override {
    if (messages_ >= 0) close(messages_);
    testing_x11::stop(child_);
    if (started_) session_.stop();
  }

  size_t lines() const {
    std::ifstream in(log_);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }

  void send(const nlohmann::json& message) {
    const size_t before = lines();
    const std::string line = message.dump() + "\n";
    ASSERT_EQ(write(messages_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ASSERT_TRUE(testing_x11::wait_until([&] { return lines() > before; })) << line;
  }
  void copy(const std::string& text, bool secret) {
    send({{"op", "writeText"}, {"text", text}, {"secret", secret}});
  }
  void wipe() { send({{"op", "wipeClipboard"}}); }

  // What a paste of `target` gets right now ("" when nothing offers it).
  std::string paste(const std::string& target = "UTF8_STRING") {
    const fs::path out = session_.home() / "paste.out";
    fs::remove(out);
    session_.run(
        {"sh", "-c",
         "xclip -selection clipboard -o -t '" + target + "' >'" + out.string() + "' 2>/dev/null"});
    return testing_x11::read_file(out);
  }
  // The window that owns the clipboard now.
  unsigned long owner() {
    Display* d = XOpenDisplay(session_.display().c_str());
    if (!d) return 0;
    const unsigned long w = XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False));
    XCloseDisplay(d);
    return w;
  }
  // Another program copies `text` (xclip keeps serving it in the background).
  void other_program_copies(const std::string& text) {
    session_.run(
        {"sh", "-c", "printf %s '" + text + "' | xclip -selection clipboard -i >/dev/null 2>&1"});
    ASSERT_TRUE(testing_x11::wait_until([&] { return paste() == text; }));
  }

  testing_x11::XSession session_;
  bool started_ = false;
  fs::path log_;
  pid_t child_ = -1;
  int messages_ = -1;
};

TEST_F(ClipboardX11, SecretCopiesCarryThePasswordManagerHintPlainOnesDoNot) {
  copy("S3cret 密码 ✓", true);
  EXPECT_EQ(paste(), "S3cret 密码 ✓");
  const std::string targets = paste("TARGETS");
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
  EXPECT_NE(targets.find("x-kde-passwordManagerHint"), std::string::npos) << targets;
  EXPECT_EQ(paste("x-kde-passwordManagerHint"), "secret");

  copy("alice@example.com", false);
  EXPECT_EQ(paste(), "alice@example.com");
  EXPECT_EQ(paste("TARGETS").find("x-kde-passwordManagerHint"), std::string::npos);
  EXPECT_EQ(paste("x-kde-passwordManagerHint"), "");
}

TEST_F(ClipboardX11, WipeEmptiesOnlyWhatThisProgramPutThere) {
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    std::string after_wipe;
  };
  const Case cases[] = {
      {"still ours", [] {}, ""},
      // Our own later plain copy is emptied all the same: the secret may sit in a history.
      {"our later plain copy", [this] { copy("alice", false); }, ""},
      {"the user copied elsewhere", [this] { other_program_copies("from another app"); },
       "from another app"},
      // A clipboard manager that takes over the clipboard with our very text.
      {"a manager re-owns our text",
       [this] {
         const unsigned long ours = owner();
         session_.run(
             {"sh", "-c",
              "xclip -selection clipboard -o | xclip -selection clipboard -i >/dev/null 2>&1"});
         ASSERT_TRUE(testing_x11::wait_until([&] { return owner() != ours; }));
       },
       ""},
  };
  for (const auto& c : cases) {
    copy("hunter2-secret", true);
    ASSERT_EQ(paste(), "hunter2-secret") << c.name;
    c.meanwhile();
    wipe();
    EXPECT_TRUE(testing_x11::wait_until([&] { return paste() == c.after_wipe; }, 3000ms))
        << c.name << ": clipboard holds \"" << paste() << "\"";
    std::this_thread::sleep_for(200ms);  // a late wipe would show now
    EXPECT_EQ(paste(), c.after_wipe) << c.name;
  }
  // Nothing of ours left to wipe: a second wipe leaves the user's text alone.
  other_program_copies("mine");
  wipe();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(paste(), "mine");
}

}  // namespace
}  // namespace quillet
