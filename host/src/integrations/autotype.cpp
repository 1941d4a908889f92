/*
 * Turns a fill request into a timed list of keystroke steps and plays it on a detached thread. The
 * caller's thread does the checks, raises the bridge's suppression deadline, opens the address or
 * brings a window forward, and connects the keyboard, so failures there come back as the return
 * value. Jobs share one mutex, one condition variable and three counters, through which they type
 * in ticket order and shutdown learns when they have finished.
 */
#include "integrations/autotype.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "integrations/bridge_server.h"
#include "base/text.h"
#include "platform/desktop.h"
#include "platform/links.h"
#include "platform/typing.h"

namespace quillet::autotype {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// Browser programs by process image name; the ".exe" names of other systems are compared
// without their suffix.
constexpr std::array<std::string_view, 49> kBrowserPrograms = {
    "chrome", "msedge", "firefox", "brave", "opera", "vivaldi", "arc", "360chrome", "360chromex",
    "360se", "qqbrowser", "sogouexplorer", "quark", "ucbrowser", "liebao", "maxthon", "centbrowser",
    "thorium", "waterfox", "librewolf", "floorp", "zen", "whale", "yandex", "twinkstar", "iexplore",
    // Linux names of the same programs
    "chromium", "chromium-browser", "google-chrome", "google-chrome-stable", "google-chrome-beta",
    "google-chrome-unstable", "microsoft-edge", "microsoft-edge-stable", "msedge-bin",
    "brave-browser", "firefox-esr", "firefox-bin", "opera-stable", "vivaldi-bin", "vivaldi-stable",
    "thorium-browser", "librewolf-bin", "floorp-bin", "zen-bin", "yandex-browser", "yandex_browser",
    "epiphany", "waterfox-bin"};

// Programs built on Chromium windows that are not browsers.
constexpr std::array<std::string_view, 16> kExcludedPrograms = {
    "code", "antigravity", "cursor", "windsurf", "wechat", "weixin", "dingtalk", "feishu", "qq",
    "explorer",
    // Linux names of the same programs
    "code-oss", "codium", "code-insiders", "bytedance-feishu", "lark", "dingtalk_bin"};

// Which X11 window classes (WM_CLASS class or instance, compared in lower case) stand for the
// two window classes the window choice is written in terms of.
struct ClassAlias {
  std::string_view x11_class;
  std::string_view stands_for;
};
constexpr std::string_view kChromiumWindow = "Chrome_WidgetWin_1";
constexpr std::string_view kMozillaWindow = "MozillaWindowClass";
constexpr std::array<ClassAlias, 36> kClassAliases = {{
    // Chromium-based browsers
    {"chromium", kChromiumWindow},
    {"chromium-browser", kChromiumWindow},
    {"google-chrome", kChromiumWindow},
    {"google-chrome-beta", kChromiumWindow},
    {"google-chrome-unstable", kChromiumWindow},
    {"microsoft-edge", kChromiumWindow},
    {"microsoft-edge-beta", kChromiumWindow},
    {"brave-browser", kChromiumWindow},
    {"vivaldi-stable", kChromiumWindow},
    {"vivaldi", kChromiumWindow},
    {"opera", kChromiumWindow},
    {"thorium-browser", kChromiumWindow},
    {"yandex-browser", kChromiumWindow},
    // Electron and other Chromium-window programs
    {"code", kChromiumWindow},
    {"code - oss", kChromiumWindow},
    {"vscodium", kChromiumWindow},
    {"cursor", kChromiumWindow},
    {"windsurf", kChromiumWindow},
    {"antigravity", kChromiumWindow},
    {"electron", kChromiumWindow},
    {"wechat", kChromiumWindow},
    {"dingtalk", kChromiumWindow},
    {"feishu", kChromiumWindow},
    {"bytedance-feishu", kChromiumWindow},
    {"slack", kChromiumWindow},
    {"discord", kChromiumWindow},
    {"obsidian", kChromiumWindow},
    // Gecko programs
    {"firefox", kMozillaWindow},
    {"firefox-esr", kMozillaWindow},
    {"navigator", kMozillaWindow},
    {"librewolf", kMozillaWindow},
    {"waterfox", kMozillaWindow},
    {"floorp", kMozillaWindow},
    {"zen", kMozillaWindow},
    {"zen-alpha", kMozillaWindow},
    {"mullvadbrowser", kMozillaWindow},
}};

// The whole table is tried against the class before the instance is looked at, so the class
// decides when the two disagree: class "firefox" with instance "code" gives kMozillaWindow. With
// no match the view is empty and equals neither constant.
std::string_view window_class(const WindowInfo& w) {
  const std::string cls = base::ascii_lower(w.cls), inst = base::ascii_lower(w.instance);
  for (const auto& alias : kClassAliases)
    if (cls == alias.x11_class) return alias.stands_for;
  for (const auto& alias : kClassAliases)
    if (inst == alias.x11_class) return alias.stands_for;
  return {};
}

std::string bare_program(std::string_view program) {
  std::string p = base::ascii_lower(program);
  if (p.ends_with(".exe")) p.resize(p.size() - 4);
  return p;
}

template <size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view program) {
  return std::find(list.begin(), list.end(), program) != list.end();
}

bool has_browser_word(std::string_view title) {
  auto has = [title](std::string_view w) { return title.find(w) != std::string_view::npos; };
  return has("Google Chrome") || (has("Microsoft") && has("Edge")) || has("Brave") ||
         has("Firefox") || has("Opera") || has("Vivaldi") || has("浏览器");
}

constexpr std::string_view kOwnTitle = "Quillet Tessik密码本";

// A pid of 0, the field's default, is dropped because it cannot show whether the window is our
// own. The title test drops windows that carry our title under another pid.
bool qualifies(const WindowInfo& w, long own_pid) {
  if (!w.visible || w.has_owner || w.tool || w.title.empty()) return false;
  if (w.pid == 0 || w.pid == own_pid) return false;
  for (std::string_view shell : {"Progman", "WorkerW", "Shell_TrayWnd"})
    if (w.cls == shell) return false;
  return w.title.find(kOwnTitle) == std::string::npos;
}

// Jobs type one at a time, in call order: two at once would interleave their characters and
// bind the same spare keycodes to different symbols. A job's opening delay runs before it
// waits for its turn.
std::mutex jobs_mutex;
std::condition_variable jobs_changed;
// start hands out next_ticket, and serving names the job whose turn it is. Both begin at 0, so the
// first job has nothing to wait for; both change only under jobs_mutex.
std::uint64_t next_ticket = 0, serving = 0;
int jobs_running = 0;

void run_job(std::unique_ptr<platform::Keyboard> keyboard, std::vector<Step> steps,
             std::uint64_t ticket) {
  // Opening delays of queued jobs overlap: a job whose 480 ms pass while another is typing starts
  // as soon as its turn comes. The step loop continues from first, so these waits are not
  // repeated.
  size_t first = 0;
  for (; first < steps.size() && steps[first].kind == Step::Wait; ++first)
    std::this_thread::sleep_for(steps[first].ms);
  {
    // The lock is held only for the check. While typing, the turn is kept by the value of serving,
    // so start can still issue tickets.
    std::unique_lock<std::mutex> lock(jobs_mutex);
    jobs_changed.wait(lock, [&] { return serving == ticket; });
  }
  {
    // A stop request ends the loop between steps but still reaches the counter updates below,
    // which later jobs and shutdown depend on.
    for (size_t i = first; i < steps.size() && !platform::typing().stopping(); ++i) {
      const Step& s = steps[i];
      switch (s.kind) {
        case Step::Wait:
          std::this_thread::sleep_for(s.ms);
          break;
        case Step::ReleaseModifiers:
          keyboard->release_stuck_modifiers();
          break;
        case Step::Type:
          keyboard->type_text(s.text, 10ms);
          break;
        case Step::Tab:
          keyboard->press(platform::Key::Tab, s.ms);
          break;
        case Step::Enter:
          keyboard->press(platform::Key::Enter, s.ms);
          break;
      }
    }
    keyboard.reset();  // gives the spare keycodes back before the next job looks for some
  }
  std::lock_guard<std::mutex> g(jobs_mutex);
  // Without this step each later ticket would wait forever. Waiting jobs and shutdown sleep on the
  // same condition variable, so all of them must be woken.
  ++serving;
  --jobs_running;
  jobs_changed.notify_all();
}

void activate_with(platform::Keyboard& keyboard) {
  std::vector<platform::TopWindow> found = keyboard.top_level_windows();
  // Built in the same order as found, so the index from choose_target is valid in both vectors.
  std::vector<WindowInfo> windows;
  windows.reserve(found.size());
  for (const auto& t : found)
    windows.push_back({t.id, t.pid, t.program, t.instance, t.cls, t.title, t.visible, t.minimised,
                       t.has_owner, t.tool});
  if (auto index = choose_target(windows, static_cast<long>(getpid()))) {
    if (keyboard.restore_and_activate(found[*index])) return;
    if (keyboard.force_focus(found[*index].id)) return;
  }
  keyboard.alt_tab();
}

}  // namespace

bool wayland_session() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (type && std::string_view(type) == "wayland") || (wayland && *wayland);
}

// Preference runs A, C, B, D: a browser that is not minimised wins at once, then a Chromium-class
// window that is not excluded, then a minimised browser, then another open window. Slots keep
// their first, frontmost match. With a minimised Firefox at 0, Slack at 1 and an open Chrome at 2
// the result is 2; without Chrome it is 1, because slot C is read before slot B.
std::optional<std::size_t> choose_target(const std::vector<WindowInfo>& windows, long own_pid) {
  std::optional<std::size_t> slot_b, slot_c, slot_d;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const WindowInfo& w = windows[i];
    if (!qualifies(w, own_pid)) continue;
    const std::string program = bare_program(w.program);
    const std::string_view cls = window_class(w);
    const bool excluded = listed(kExcludedPrograms, program);
    const bool browser = listed(kBrowserPrograms, program) || cls == kMozillaWindow ||
                         (cls == kChromiumWindow && !excluded && has_browser_word(w.title));
    if (browser) {
      if (!w.minimised) return i;  // slot A
      if (!slot_b) slot_b = i;
      continue;
    }
    if (w.minimised) continue;
    if (cls == kChromiumWindow && !excluded && !slot_c) slot_c = i;
    if (!slot_d) slot_d = i;
  }
  if (slot_c) return slot_c;
  if (slot_b) return slot_b;
  return slot_d;
}

// A given delay is clamped, so 50 becomes 200 and 60000 becomes 12000. Without one, launch
// sequences, which may have to open a page first, wait longer than the others.
std::chrono::milliseconds effective_delay(std::string_view sequence,
                                          std::optional<std::uint64_t> delay_ms) {
  if (delay_ms) return milliseconds(std::clamp<std::uint64_t>(*delay_ms, 200, 12000));
  return sequence.starts_with("launch_") ? 2600ms : 480ms;
}

// Works from the delay before clamping, which can be any 64-bit value, so the sums saturate
// instead of wrapping to an early time. A delay of 1000 gives 7000, raised to the 8000 minimum;
// 5000 gives 11000; each is added to now_ms.
std::uint64_t suppression_until(std::uint64_t now_ms, std::optional<std::uint64_t> delay_ms) {
  auto add = [](std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
  };
  if (!delay_ms) return add(now_ms, 14000);
  return add(now_ms, std::max<std::uint64_t>(add(*delay_ms, 6000), 8000));
}

// Each plan opens with the delay and a modifier release. An unknown sequence, or a single-field
// one whose field is empty, ends there without Enter. switch_full with both fields gives ten
// steps: wait, release, username, wait 220, release, Tab, wait 280, password, wait 180, Enter.
std::vector<Step> plan(std::string_view sequence, const std::string& username,
                       const std::string& password, std::chrono::milliseconds delay) {
  std::vector<Step> steps{{Step::Wait, delay, {}}, {Step::ReleaseModifiers, 0ms, {}}};
  auto type = [&](const std::string& text) { steps.push_back({Step::Type, 0ms, text}); };
  if (sequence == "launch_full" || sequence == "switch_full") {
    if (!username.empty()) {
      type(username);
      if (!password.empty()) {
        steps.push_back({Step::Wait, 220ms, {}});
        steps.push_back({Step::ReleaseModifiers, 0ms, {}});
        steps.push_back({Step::Tab, 50ms, {}});
        steps.push_back({Step::Wait, 280ms, {}});
        type(password);
      }
    } else if (!password.empty()) {
      type(password);
    }
  } else if (sequence == "launch_user_next" || sequence == "switch_user_next") {
    if (username.empty()) return steps;
    type(username);
  } else if (sequence == "switch_pass_submit") {
    if (password.empty()) return steps;
    type(password);
  } else {
    return steps;
  }
  steps.push_back({Step::Wait, 180ms, {}});
  steps.push_back({Step::Enter, 35ms, {}});
  return steps;
}

void activate_target_window() {
  if (wayland_session()) return;
  if (auto keyboard = platform::typing().open_keyboard()) activate_with(*keyboard);
}

std::expected<void, std::string> start(const Request& request) {
  const std::string url = base::trim(request.url);
  const bool launch = request.sequence.starts_with("launch_");
  const bool open = launch && !request.skip_open;
  if (open && !base::starts_with_ci(url, "http://") && !base::starts_with_ci(url, "https://"))
    return std::unexpected(std::string(kRefusedAddress));

  // Raised before anything opens or comes forward, so a poll arriving meanwhile already carries
  // the new deadline. A refused address has returned by now and leaves it unchanged.
  bridge::raise_suppression_deadline(suppression_until(bridge::now_ms(), request.delay_ms));
  const auto delay = effective_delay(request.sequence, request.delay_ms);

  if (open && !url.empty()) {
    if (auto opened = platform::desktop().open_uri(url); !opened)
      return std::unexpected(platform::browser_launch_error(opened.error()));
  }
  // With nothing to type the work ends once the page is open; a switch_ request returns here
  // without raising a window.
  if (request.username.empty() && request.password.empty()) return {};

  // Synthetic input only reaches windows of an X server; under Wayland it would go nowhere.
  if (wayland_session()) return std::unexpected(std::string(kWaylandRefusal));
  // Opened on the caller's thread so that a missing display can be reported; a detached job has no
  // way to return an error.
  auto keyboard = platform::typing().open_keyboard();
  if (!keyboard) return std::unexpected(std::string(kNoDisplay));

  if (request.sequence.starts_with("switch_")) activate_with(*keyboard);

  std::uint64_t ticket;
  {
    // Count and ticket are taken before the thread exists, so typing order follows call order and
    // shutdown also counts a job that has not started running.
    std::lock_guard<std::mutex> g(jobs_mutex);
    ++jobs_running;
    ticket = next_ticket++;
  }
  std::thread(run_job, std::move(keyboard),
              plan(request.sequence, request.username, request.password, delay), ticket)
      .detach();
  return {};
}

void shutdown() {
  platform::typing().stop_all_and_restore();
  // A job stops at its next character; let it close its connection before the process ends.
  std::unique_lock<std::mutex> lock(jobs_mutex);
  // The wait is bounded because a job can be asleep in an opening delay of up to 12000 ms and sees
  // the stop request only afterwards.
  jobs_changed.wait_for(lock, 1500ms, [] { return jobs_running == 0; });
  lock.unlock();
  platform::typing().stop_all_and_restore();  // what a job bound in the meantime
}

}  // namespace quillet::autotype
