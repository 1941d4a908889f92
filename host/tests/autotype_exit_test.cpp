// The keyboard is left as it was on every way the program ends while it types: the window
// closed, SIGTERM, SIGINT.
#include <gtest/gtest.h>

#include "requirements.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <fstream>

#include "commands/command.h"
#include "shell/event_loop.h"
#include "xvfb_session.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// --- child role: a program that types a long text and ends like the app does ------------
// Started as QUILLET_TEST_ROLE=typist: shows a window, starts a typing job, and runs the
// app's event loop; "close" on stdin closes the window as the page's close button does.

GtkWidget* typist_window = nullptr;

gboolean on_typist_command(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* line = nullptr;
  gsize len = 0;
  if (g_io_channel_read_line(channel, &line, &len, nullptr, nullptr) != G_IO_STATUS_NORMAL)
    return FALSE;
  const std::string cmd(line, len);
  g_free(line);
  if (cmd.starts_with("close") && typist_window) gtk_window_close(GTK_WINDOW(typist_window));
  return TRUE;
}

int run_typist_child() {
  if (!gtk_init_check(nullptr, nullptr)) return 3;
  typist_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(typist_window), "typist");
  g_signal_connect(typist_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(typist_window);
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, G_IO_IN, on_typist_command, nullptr);
  // Hundreds of different characters: each takes a spare keycode of its own for a while.
  std::string text;
  for (char32_t cp = 0x4E00; cp < 0x4E00 + 400; ++cp) {
    text += static_cast<char>(0xE0 | (cp >> 12));
    text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (cp & 0x3F));
  }
  auto r = dispatch_command(
      "autotype_credentials",
      {{"username", text}, {"sequence", "launch_user_next"}, {"skipOpen", true}, {"delayMs", 200}});
  if (!r) return 4;
  shell::run_event_loop();
  return 0;
}

const int typist_role = testing_x11::child_role("typist", run_typist_child);

TEST(AutotypeExit, BorrowedKeycodesAreGivenBackOnEveryWayOut) {
  QUILLET_REQUIRE_TOOL(testing_x11::XSession::available(), "Xvfb or openbox");
  testing_x11::XSession session;
  ASSERT_TRUE(session.start()) << "Xvfb with openbox did not start";
  const auto layout = testing_x11::keyboard_mapping(session.display());
  ASSERT_FALSE(layout.empty());
  for (const std::string way : {"close", "SIGTERM", "SIGINT"}) {
    int input = -1;
    pid_t child = testing_x11::spawn_with_input(
        {"/proc/self/exe"}, session.env({{"QUILLET_TEST_ROLE", "typist"}}), &input);
    ASSERT_GT(child, 0);
    // Typing is under way once spare keycodes carry characters.
    EXPECT_TRUE(testing_x11::wait_until(
        [&] { return testing_x11::keyboard_mapping(session.display()) != layout; }, 20s))
        << way;
    std::this_thread::sleep_for(300ms);
    if (way == "close") {
      ASSERT_EQ(write(input, "close\n", 6), 6);
    } else {
      kill(child, way == "SIGTERM" ? SIGTERM : SIGINT);
    }
    int status = -1;
    const bool ended =
        testing_x11::wait_until([&] { return waitpid(child, &status, WNOHANG) == child; }, 5s);
    EXPECT_TRUE(ended) << way << ": still typing";
    if (!ended)
      testing_x11::stop(child);
    else
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << way << " status " << status;
    close(input);
    EXPECT_EQ(testing_x11::keyboard_mapping(session.display()), layout)
        << way << ": keycodes left bound";
  }
  session.stop();
}

}  // namespace
}  // namespace quillet
