#include "platform/linux/xdo_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

extern "C" {
#include <xdo.h>
}

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/linux/window_list.h"

namespace quillet::platform::x11 {

using namespace std::chrono_literals;

struct XdoKeyboard::Scratch {
  std::vector<KeyCode> free_codes;  // keycodes without any keysym in this keymap
  std::map<KeySym, KeyCode> bound;  // keysym -> scratch keycode currently bound
  std::vector<KeySym> holder;       // keysym bound on free_codes[i]
  size_t next = 0;                  // round robin: reuse the longest-unused keycode
};

namespace {

KeySym keysym_for(char32_t cp) {
  // Latin-1 keysyms equal their code points; everything else has a Unicode keysym.
  if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF)) return cp;
  return 0x01000000 | cp;
}

// Decodes UTF-8; invalid bytes become U+FFFD.
std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    char32_t cp = 0xFFFD;
    if (len && i + len <= s.size()) {
      cp = len == 1 ? b0 : (b0 & (0x7F >> len));
      for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
          cp = 0xFFFD;
          len = k;
          break;
        }
        cp = (cp << 6) | (b & 0x3F);
      }
    } else {
      len = 1;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

constexpr std::array kReleasable = {XK_Control_L, XK_Control_R, XK_Shift_L,
                                    XK_Shift_R,   XK_Alt_L,     XK_Alt_R,
                                    XK_Meta_L,    XK_Meta_R,    XK_ISO_Level3_Shift};

// Windows come and go while they are inspected; Xlib's default reaction to such an error is
// to end the process. Errors on our own connections are ignored, others go to whoever
// handled them before (GDK in the application).
std::mutex own_displays_mutex;
std::set<Display*>& own_displays() {
  static std::set<Display*> displays;
  return displays;
}
XErrorHandler previous_handler = nullptr;

// Every spare keycode bound by a keyboard of this process, with the symbol it was given, so
// that shutdown can give them back even when a typing thread cannot.
std::mutex borrowed_mutex;
std::map<KeyCode, KeySym>& borrowed() {
  static std::map<KeyCode, KeySym> codes;
  return codes;
}
std::atomic<bool> stop_requested{false};

// Empties the keycodes in `codes` that still carry the symbol we put there: a keymap loaded
// since (setxkbmap, a layout switch) owns them now and is left alone.
void unbind(Display* dpy, const std::map<KeyCode, KeySym>& codes) {
  for (const auto& [code, sym] : codes) {
    int per = 0;
    KeySym* now = XGetKeyboardMapping(dpy, code, 1, &per);
    bool ours = now && per >= 1 && now[0] == sym;
    for (int k = 1; ours && k < per; ++k) ours = now[k] == sym || now[k] == NoSymbol;
    if (now) XFree(now);
    if (!ours) continue;
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(dpy, code, 2, none, 1);
  }
  XSync(dpy, False);
}

int on_x_error(Display* display, XErrorEvent* event) {
  {
    std::lock_guard<std::mutex> g(own_displays_mutex);
    if (own_displays().contains(display)) return 0;
  }
  return previous_handler ? previous_handler(display, event) : 0;
}

void adopt_display(Display* display) {
  static std::once_flag once;
  std::call_once(once, [] { previous_handler = XSetErrorHandler(on_x_error); });
  std::lock_guard<std::mutex> g(own_displays_mutex);
  own_displays().insert(display);
}

void release_display(Display* display) {
  std::lock_guard<std::mutex> g(own_displays_mutex);
  own_displays().erase(display);
}

}  // namespace

std::unique_ptr<XdoKeyboard> XdoKeyboard::open() {
  xdo_t* xdo = xdo_new(nullptr);
  if (!xdo) return nullptr;
  if (!xdo->xdpy) {
    xdo_free(xdo);
    return nullptr;
  }
  adopt_display(xdo->xdpy);
  return std::unique_ptr<XdoKeyboard>(new XdoKeyboard(xdo));
}

XdoKeyboard::XdoKeyboard(xdo_t* xdo) : xdo_(xdo) {}

XdoKeyboard::~XdoKeyboard() {
  restore_scratch();
  Display* display = xdo_->xdpy;
  xdo_free(xdo_);
  release_display(display);
}

void XdoKeyboard::key_event(unsigned keycode, bool down) {
  charcodemap_t key{};
  key.code = static_cast<KeyCode>(keycode);
  key.symbol = XkbKeycodeToKeysym(xdo_->xdpy, key.code, 0, 0);
  int modifiers = 0;
  xdo_send_keysequence_window_list_do(xdo_, CURRENTWINDOW, &key, 1, down ? True : False, &modifiers,
                                      0);
  XFlush(xdo_->xdpy);
}

void XdoKeyboard::restore_scratch() {
  if (!scratch_) return;
  // Clients translate key events with the keymap they fetch when they get to them; a busy
  // one may still be working through the last characters, so give it time first (not when
  // the program is going away: then the keymap must be clean before it exits).
  if (!scratch_->bound.empty())
    for (int i = 0; i < 60 && !stopping(); ++i) std::this_thread::sleep_for(25ms);
  std::map<KeyCode, KeySym> mine;
  {
    std::lock_guard<std::mutex> g(borrowed_mutex);
    for (size_t i = 0; i < scratch_->free_codes.size(); ++i) {
      if (scratch_->holder[i] == NoSymbol) continue;
      const KeyCode code = scratch_->free_codes[i];
      mine[code] = scratch_->holder[i];
      borrowed().erase(code);
    }
  }
  unbind(xdo_->xdpy, mine);
  scratch_.reset();
}

bool XdoKeyboard::stopping() { return stop_requested.load(); }

void XdoKeyboard::stop_all_and_restore() {
  stop_requested.store(true);
  std::map<KeyCode, KeySym> codes;
  {
    std::lock_guard<std::mutex> g(borrowed_mutex);
    codes.swap(borrowed());
  }
  if (codes.empty()) return;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return;
  adopt_display(dpy);
  unbind(dpy, codes);
  release_display(dpy);
  XCloseDisplay(dpy);
}

void XdoKeyboard::type_text(std::string_view utf8, std::chrono::milliseconds per_unit) {
  Display* dpy = xdo_->xdpy;
  if (!scratch_) {
    scratch_ = std::make_unique<Scratch>();
    int min_code = 0, max_code = 0, per = 0;
    XDisplayKeycodes(dpy, &min_code, &max_code);
    KeySym* map =
        XGetKeyboardMapping(dpy, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per);
    if (map) {
      // Highest keycodes first: they are the least likely to be on a real keyboard.
      for (int code = max_code; code >= min_code && scratch_->free_codes.size() < 64; --code) {
        bool empty = true;
        for (int k = 0; k < per && empty; ++k) empty = map[(code - min_code) * per + k] == NoSymbol;
        if (empty) scratch_->free_codes.push_back(static_cast<KeyCode>(code));
      }
      XFree(map);
    }
    scratch_->holder.assign(scratch_->free_codes.size(), NoSymbol);
  }

  for (char32_t cp : code_points(utf8)) {
    if (stopping()) return;
    if (cp == U'\r' || cp == U'\n') continue;
    const KeySym sym = keysym_for(cp);
    const auto wait = per_unit * (cp > 0xFFFF ? 2 : 1);
    if (scratch_->free_codes.empty()) {
      // A keymap without a spare keycode: let libxdo find or borrow one.
      char buf[8] = {};
      std::string one;
      if (cp < 0x80)
        one = static_cast<char>(cp);
      else {
        // Re-encode the single character.
        if (cp < 0x800) {
          buf[0] = static_cast<char>(0xC0 | (cp >> 6));
          buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
          buf[0] = static_cast<char>(0xE0 | (cp >> 12));
          buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          buf[0] = static_cast<char>(0xF0 | (cp >> 18));
          buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
        }
        one = buf;
      }
      xdo_enter_text_window(xdo_, CURRENTWINDOW, one.c_str(), 0);
      std::this_thread::sleep_for(wait);
      continue;
    }
    KeyCode code;
    if (auto it = scratch_->bound.find(sym); it != scratch_->bound.end()) {
      code = it->second;
    } else {
      // Rebinding a keycode only after all others were used gives every client time to read
      // the key event with the keymap it was sent under.
      const size_t slot = scratch_->next;
      scratch_->next = (slot + 1) % scratch_->free_codes.size();
      code = scratch_->free_codes[slot];
      if (scratch_->holder[slot] != NoSymbol) {
        // Every spare keycode is taken: let clients catch up before one changes meaning.
        std::this_thread::sleep_for(200ms);
        scratch_->bound.erase(scratch_->holder[slot]);
      }
      KeySym syms[2] = {sym,
                        sym};  // same symbol on both levels: Shift and Caps Lock change nothing
      {
        // Recorded before the change, so a shutdown meanwhile still knows to give it back.
        std::lock_guard<std::mutex> g(borrowed_mutex);
        borrowed()[code] = sym;
      }
      XChangeKeyboardMapping(dpy, code, 2, syms, 1);
      scratch_->holder[slot] = sym;
      scratch_->bound[sym] = code;
      wait_for_keymap(dpy, code, sym);
    }
    key_event(code, true);
    key_event(code, false);
    XSync(dpy, False);
    std::this_thread::sleep_for(wait);
  }
}

// After a rebind: the server has applied the change (and sent every client its
// MappingNotify) once our own connection reads the new symbol back; clients then refresh their
// copy of the keymap when they get to that notice, so a short settle follows before the key
// is sent. Without it a busy client can read the key with the keycode's old (empty) meaning
// and drop the character.
void XdoKeyboard::wait_for_keymap(Display* dpy, unsigned code, unsigned long sym) {
  for (int i = 0; i < 40; ++i) {
    XSync(dpy, False);
    int per = 0;
    KeySym* now = XGetKeyboardMapping(dpy, static_cast<KeyCode>(code), 1, &per);
    const bool seen = now && per >= 1 && now[0] == sym;
    if (now) XFree(now);
    if (seen) break;
    std::this_thread::sleep_for(5ms);
  }
  // Drain our own MappingNotify so Xlib's cached keymap (used for key_event) is current.
  XEvent ev;
  while (XCheckTypedEvent(dpy, MappingNotify, &ev)) XRefreshKeyboardMapping(&ev.xmapping);
  std::this_thread::sleep_for(40ms);
}

void XdoKeyboard::press(Key key, std::chrono::milliseconds hold) {
  const KeyCode code = XKeysymToKeycode(xdo_->xdpy, key == Key::Tab ? XK_Tab : XK_Return);
  if (!code) return;
  key_event(code, true);
  std::this_thread::sleep_for(hold);
  key_event(code, false);
  XSync(xdo_->xdpy, False);
}

void XdoKeyboard::release_stuck_modifiers() {
  Display* dpy = xdo_->xdpy;
  auto held = [dpy] {
    std::vector<KeyCode> codes;
    char keys[32] = {};
    XQueryKeymap(dpy, keys);
    for (int code = 8; code < 256; ++code) {
      if (!(keys[code / 8] & (1 << (code % 8)))) continue;
      const KeySym sym = XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(code), 0, 0);
      for (KeySym m : kReleasable)
        if (sym == m) codes.push_back(static_cast<KeyCode>(code));
    }
    return codes;
  };
  auto codes = held();
  if (codes.empty()) return;
  for (KeyCode code : codes) key_event(code, false);
  XSync(dpy, False);
  std::this_thread::sleep_for(15ms);
  // What is still down is held by a hand on the keyboard (typically the summoning shortcut):
  // synthetic releases cannot lift it, so give the user a moment to let go.
  for (int i = 0; i < 100 && !held().empty(); ++i) std::this_thread::sleep_for(15ms);
}

void XdoKeyboard::alt_tab() {
  const KeyCode alt = XKeysymToKeycode(xdo_->xdpy, XK_Alt_L);
  const KeyCode tab = XKeysymToKeycode(xdo_->xdpy, XK_Tab);
  if (!alt || !tab) return;
  key_event(alt, true);
  std::this_thread::sleep_for(30ms);
  key_event(tab, true);
  std::this_thread::sleep_for(35ms);
  key_event(tab, false);
  std::this_thread::sleep_for(30ms);
  key_event(alt, false);
  XSync(xdo_->xdpy, False);
}

std::vector<platform::TopWindow> XdoKeyboard::top_level_windows() {
  return x11::top_level_windows(xdo_);
}

bool XdoKeyboard::restore_and_activate(const platform::TopWindow& window) {
  return x11::restore_and_activate(xdo_, window);
}

bool XdoKeyboard::force_focus(std::uint64_t window) { return x11::force_focus(xdo_, window); }

}  // namespace quillet::platform::x11

namespace quillet::platform {
namespace {
x11::X11Typing x11_typing;
std::atomic<Typing*> installed_typing{&x11_typing};
}  // namespace

Typing& typing() { return *installed_typing.load(); }
void set_typing(Typing* impl) { installed_typing.store(impl ? impl : &x11_typing); }

}  // namespace quillet::platform
