/*
 * Lists the top-level windows of an X11 session from front to back and brings a chosen one
 * forward. The listing reads window manager properties from the root window, then fills one record
 * per window from that window's own properties and its process. Activation sends a request and
 * then polls is_active within a short budget, because the window manager answers in its own time.
 * restore_and_activate goes through the window manager, while force_focus sets the input focus
 * itself.
 */
#include "platform/linux/window_list.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

extern "C" {
#include <xdo.h>
}

#include <chrono>
#include <climits>
#include <fstream>
#include <thread>

namespace quillet::platform::x11 {
namespace {

using namespace std::chrono_literals;

// Reads at most 4096 items. A property that is absent, of another type or not in 32-bit format
// gives an empty vector, so callers need only test for empty.
std::vector<unsigned long> long_property(Display* dpy, Window w, const char* name, Atom type) {
  Atom actual;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 4096, False, type, &actual,
                         &format, &count, &after, &data) == Success &&
      data && format == 32) {
    auto* values = reinterpret_cast<unsigned long*>(data);  // format 32 arrives as long
    out.assign(values, values + count);
  }
  if (data) XFree(data);
  return out;
}

// Prefers the UTF-8 title, read up to 1024 four-byte units (4096 bytes), and falls back to the
// older WM_NAME, converted from its own encoding.
std::string title_of(Display* dpy, Window w) {
  Atom actual;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(dpy, "UTF8_STRING", False), &actual, &format, &count, &after,
                         &data) == Success &&
      data && format == 8)
    title.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  if (!title.empty()) return title;
  XTextProperty prop{};
  if (XGetWMName(dpy, w, &prop) && prop.value) {
    char** list = nullptr;
    int n = 0;
    // A positive result counts characters that could not be converted and still yields a usable
    // list; only negative values are errors.
    if (Xutf8TextPropertyToTextList(dpy, &prop, &list, &n) >= Success && n > 0 && list)
      title = list[0];
    if (list) XFreeStringList(list);
    XFree(prop.value);
  }
  return title;
}

bool has_atom(const std::vector<unsigned long>& atoms, Display* dpy, const char* name) {
  const Atom a = XInternAtom(dpy, name, False);
  for (auto v : atoms)
    if (v == a) return true;
  return false;
}

}  // namespace

// Takes the last path component and lowers ASCII letters only: "/opt/App/Editor (deleted)" becomes
// "editor". The kernel adds that ten-character suffix once the file has been removed or replaced,
// as after an upgrade.
std::string program_name(pid_t pid) {
  if (pid <= 0) return {};
  std::string path;
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the length it returns sets the end of the path.
  ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf - 1);
  if (n > 0) {
    path.assign(buf, static_cast<size_t>(n));
    if (path.ends_with(" (deleted)")) path.resize(path.size() - 10);
  } else {
    // Another user's process: its short command name is still public.
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::getline(comm, path);
  }
  auto slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

std::vector<TopWindow> top_level_windows(xdo_t* xdo) {
  Display* dpy = xdo->xdpy;
  const Window root = DefaultRootWindow(dpy);
  auto stack = long_property(dpy, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);  // bottom to top
  // Both fallbacks are walked in reverse as well: _NET_CLIENT_LIST runs from the oldest window to
  // the newest, and XQueryTree returns children bottom to top.
  if (stack.empty()) stack = long_property(dpy, root, "_NET_CLIENT_LIST", XA_WINDOW);
  if (stack.empty()) {
    Window r, parent, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(dpy, root, &r, &parent, &children, &n) && children) {
      stack.assign(children, children + n);
      XFree(children);
    }
  }
  const Atom wm_state = XInternAtom(dpy, "WM_STATE", False);
  std::vector<TopWindow> out;
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    const Window w = *it;
    XWindowAttributes attrs{};
    // A window can vanish after the list was read, which makes this call fail. Override-redirect
    // windows, such as menus and tooltips, bypass the window manager.
    if (!XGetWindowAttributes(dpy, w, &attrs) || attrs.c_class == InputOnly ||
        attrs.override_redirect)
      continue;
    TopWindow t;
    t.id = w;
    auto pid = long_property(dpy, w, "_NET_WM_PID", XA_CARDINAL);
    t.pid = pid.empty() ? 0 : static_cast<long>(pid[0]);
    t.program = program_name(static_cast<pid_t>(t.pid));
    XClassHint hint{};
    if (XGetClassHint(dpy, w, &hint)) {
      if (hint.res_name) t.instance = hint.res_name;
      if (hint.res_class) t.cls = hint.res_class;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    t.title = title_of(dpy, w);
    auto net_state = long_property(dpy, w, "_NET_WM_STATE", XA_ATOM);
    auto icccm_state = long_property(dpy, w, "WM_STATE", wm_state);
    // Either sign is enough: the EWMH hidden state or the ICCCM iconic state.
    t.minimised = has_atom(net_state, dpy, "_NET_WM_STATE_HIDDEN") ||
                  (!icccm_state.empty() && icccm_state[0] == IconicState);
    // A minimised window is normally unmapped, hence not viewable, yet it still counts as visible
    // because it can be restored.
    t.visible = attrs.map_state == IsViewable || t.minimised;
    Window owner = 0;
    t.has_owner = XGetTransientForHint(dpy, w, &owner) && owner != 0;
    auto types = long_property(dpy, w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    // Only the first type counts, as clients list them in order of preference: utility followed by
    // normal is a tool. A window without a type is not.
    t.tool = !types.empty() && !has_atom({types[0]}, dpy, "_NET_WM_WINDOW_TYPE_NORMAL") &&
             !has_atom({types[0]}, dpy, "_NET_WM_WINDOW_TYPE_DIALOG");
    out.push_back(std::move(t));
  }
  return out;
}

// The focus is a second witness for when the active-window property is missing or lags behind.
bool is_active(xdo_t* xdo, std::uint64_t window) {
  Window active = 0;
  if (xdo_get_active_window(xdo, &active) == XDO_SUCCESS && active == window) return true;
  Window focused = 0;
  return xdo_get_focused_window_sane(xdo, &focused) == XDO_SUCCESS && focused == window;
}

namespace {
// The window manager acts asynchronously: look a few times within `budget`.
bool becomes_active(xdo_t* xdo, std::uint64_t window, std::chrono::milliseconds budget) {
  const auto end = std::chrono::steady_clock::now() + budget;
  for (;;) {
    // Checked before the deadline, so even a spent budget gets one look.
    if (is_active(xdo, window)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(10ms);
  }
}
}  // namespace

bool restore_and_activate(xdo_t* xdo, const TopWindow& window) {
  const Window w = static_cast<Window>(window.id);
  if (window.minimised) {
    XMapRaised(xdo->xdpy, w);  // a map request de-iconifies under every ICCCM window manager
    XSync(xdo->xdpy, False);
    // Gives the window manager time to map the window before it is raised and activated.
    std::this_thread::sleep_for(60ms);
  }
  xdo_raise_window(xdo, w);
  xdo_activate_window(xdo, w);
  XSync(xdo->xdpy, False);
  return becomes_active(xdo, w, 100ms);
}

bool force_focus(xdo_t* xdo, std::uint64_t window) {
  const Window w = static_cast<Window>(window);
  xdo_raise_window(xdo, w);
  xdo_focus_window(xdo, w);
  XSync(xdo->xdpy, False);
  std::this_thread::sleep_for(25ms);
  // With the pause above, a failed attempt takes roughly 75 ms before it returns false.
  return becomes_active(xdo, w, 50ms);
}

}  // namespace quillet::platform::x11
