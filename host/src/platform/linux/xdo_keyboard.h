#pragma once
// Keyboard synthesis on X11 through libxdo (XTest). Characters are typed through spare
// keycodes that are bound to the character's own keysym, so neither the keyboard layout nor
// Shift/AltGr levels can change what arrives.
#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/typing.h"

typedef struct xdo xdo_t;
typedef struct _XDisplay Display;

namespace quillet::platform::x11 {

using platform::Key;

class XdoKeyboard final : public platform::Keyboard {
 public:
  // nullptr when no X display can be opened.
  static std::unique_ptr<XdoKeyboard> open();
  ~XdoKeyboard() override;
  XdoKeyboard(const XdoKeyboard&) = delete;
  XdoKeyboard& operator=(const XdoKeyboard&) = delete;

  // Types the text one character at a time, skipping CR and LF, waiting `per_unit` after
  // each UTF-16 unit the character takes (two for characters outside the BMP).
  void type_text(std::string_view utf8, std::chrono::milliseconds per_unit) override;
  void press(Key key, std::chrono::milliseconds hold) override;
  // Releases Control, Shift and Alt keys (AltGr included) that are down; waits 15 ms if any
  // were. A key the user physically holds cannot be released from here, so this also waits
  // (bounded) for the user to let go. The Super keys are left alone.
  void release_stuck_modifiers() override;
  // Alt down, 30 ms, Tab down, 35 ms, Tab up, 30 ms, Alt up: back to the previous window.
  void alt_tab() override;

  // The session's windows through this connection (window_list.h).
  std::vector<platform::TopWindow> top_level_windows() override;
  bool restore_and_activate(const platform::TopWindow& window) override;
  bool force_focus(std::uint64_t window) override;

  xdo_t* xdo() const { return xdo_; }

  // Program shutdown (window closed, SIGTERM/SIGINT): typing stops at the next character and
  // every keycode still borrowed by any keyboard gets its empty mapping back, through a
  // connection of its own. Safe to call from the main thread while a job runs.
  static void stop_all_and_restore();
  static bool stopping();

 private:
  explicit XdoKeyboard(xdo_t* xdo);
  void key_event(unsigned keycode, bool down);
  void restore_scratch();
  void wait_for_keymap(Display* dpy, unsigned code, unsigned long sym);

  xdo_t* xdo_;
  struct Scratch;
  std::unique_ptr<Scratch> scratch_;
};

// The typing service on X11: keyboards are XdoKeyboards.
class X11Typing final : public platform::Typing {
 public:
  std::unique_ptr<platform::Keyboard> open_keyboard() override { return XdoKeyboard::open(); }
  void stop_all_and_restore() override { XdoKeyboard::stop_all_and_restore(); }
  bool stopping() override { return XdoKeyboard::stopping(); }
};

}  // namespace quillet::platform::x11
