#pragma once
// A private X server (Xvfb) with the openbox window manager for tests that type, activate
// windows or grab keys, plus helpers to start helper processes on it.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quillet::testing_x11 {

inline bool on_path(const char* program) {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "");
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// Environment of the current process with some variables replaced or removed (value nullptr).
inline std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, const char*>>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : changes)
      if (entry.starts_with(name + "=")) replaced = true;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (value) env.push_back(name + "=" + value);
  return env;
}

inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<char*> a, e;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, a[0], actions, nullptr, a.data(), e.data()) != 0) return -1;
  return pid;
}

// The test binary doubles as the helper processes the X11 tests start: run as
// QUILLET_TEST_ROLE=<name>, it runs `child` instead of the tests and exits with its status.
// Call from a namespace-scope initialiser, before the test runner starts.
inline int child_role(const char* name, int (*child)()) {
  const char* role = std::getenv("QUILLET_TEST_ROLE");
  if (role && std::string(role) == name) {
    std::fflush(stdout);
    _exit(child());
  }
  return 0;
}

// Starts a process whose standard input is a pipe; *input gets the pipe's writing end (the
// caller closes it). -1 when the process could not be started.
inline pid_t spawn_with_input(const std::vector<std::string>& argv,
                              const std::vector<std::string>& env, int* input) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  const pid_t pid = spawn(argv, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  *input = fds[1];
  return pid;
}

// The keyboard mapping of a display (every keycode's keysyms), to see which keycodes a typing
// job has borrowed and whether it gave them back. Empty when the display cannot be opened.
inline std::vector<KeySym> keyboard_mapping(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return {};
  int min_code, max_code, per;
  XDisplayKeycodes(d, &min_code, &max_code);
  KeySym* map =
      XGetKeyboardMapping(d, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per);
  std::vector<KeySym> out(map, map + (max_code - min_code + 1) * per);
  XFree(map);
  XCloseDisplay(d);
  return out;
}

inline void stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

template <class F>
bool wait_until(F condition, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return condition();
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class XSession {
 public:
  static bool available() { return on_path("Xvfb") && on_path("openbox"); }

  // A loaded machine occasionally loses the window manager's start; one more try then.
  bool start() {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (start_once()) return true;
      stop();
    }
    return false;
  }

  bool start_once() {
    if (!available()) return false;
    paths_.clear();
    home_ = std::filesystem::temp_directory_path() /
            ("quillet-x11-" + std::to_string(getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(home_ / "config");
    std::filesystem::create_directories(home_ / "data");
    std::filesystem::create_directories(home_ / "cache");
    std::filesystem::create_directories(home_ / "run");
    std::filesystem::permissions(home_ / "run", std::filesystem::perms::owner_all);
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-ac", "-nolisten", "tcp",
                   "-screen", "0", "1280x800x24"},
                  environment_with({}), &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (xvfb_ <= 0 || number.empty()) return false;
    display_ = ":" + number;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    wm_ = spawn({"openbox", "--sm-disable"}, env(), &actions);
    posix_spawn_file_actions_destroy(&actions);
    // openbox is ready once it announces itself on the root window.
    return wait_until(
        [this] {
          Display* d = XOpenDisplay(display_.c_str());
          if (!d) return false;
          Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
          bool ready = false;
          if (check != None) {
            Atom type;
            int format;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            ready = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType,
                                       &type, &format, &n, &after, &data) == Success &&
                    n == 1;
            if (data) XFree(data);
          }
          XCloseDisplay(d);
          return ready;
        },
        std::chrono::milliseconds(30000));
  }

  void stop() {
    testing_x11::stop(wm_);
    testing_x11::stop(xvfb_);
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }

  // What child processes get: this display, private home and XDG folders, no session bus.
  std::vector<std::string> env(
      const std::vector<std::pair<std::string, const char*>>& more = {}) const {
    std::vector<std::pair<std::string, const char*>> changes = {
        {"DISPLAY", display_.c_str()},
        {"HOME", home_s().c_str()},
        {"XDG_CONFIG_HOME", config_s().c_str()},
        {"XDG_DATA_HOME", data_s().c_str()},
        {"XDG_CACHE_HOME", cache_s().c_str()},
        {"XDG_RUNTIME_DIR", run_s().c_str()},
        {"DBUS_SESSION_BUS_ADDRESS", nullptr},
        {"WAYLAND_DISPLAY", nullptr},
        {"XDG_SESSION_TYPE", nullptr},
        {"GDK_BACKEND", "x11"},
        {"NO_AT_BRIDGE", "1"},
    };
    changes.insert(changes.end(), more.begin(), more.end());
    return environment_with(changes);
  }

  // Runs a command line (xdotool, setxkbmap) on this display and waits for it.
  int run(const std::vector<std::string>& argv) const {
    pid_t pid = spawn(argv, env());
    if (pid <= 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& display() const { return display_; }
  const std::filesystem::path& home() const { return home_; }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  const std::string& home_s() const { return cache_paths()[4]; }
  // Held as members so the c_str() pointers above stay valid.
  const std::string& config_s() const { return cache_paths()[0]; }
  const std::string& data_s() const { return cache_paths()[1]; }
  const std::string& cache_s() const { return cache_paths()[2]; }
  const std::string& run_s() const { return cache_paths()[3]; }
  const std::vector<std::string>& cache_paths() const {
    if (paths_.empty())
      paths_ = {(home_ / "config").string(), (home_ / "data").string(), (home_ / "cache").string(),
                (home_ / "run").string(), home_.string()};
    return paths_;
  }

  pid_t xvfb_ = -1, wm_ = -1;
  std::string display_;
  std::filesystem::path home_;
  mutable std::vector<std::string> paths_;
};

}  // namespace quillet::testing_x11
