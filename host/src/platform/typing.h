#pragma once
// Keyboard synthesis and the windows to type into: what auto-type needs from the system.
// The Linux adapter (platform/linux/xdo_keyboard) speaks X11 through libxdo; tests install a
// fake (platform/fake/fake_typing) to check the typing engine without an X server.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::platform {

enum class Key { Tab, Enter };

// A top-level window of the session.
struct TopWindow {
  std::uint64_t id = 0;
  long pid = 0;               // owning process, 0 when unknown
  std::string program;        // file name of the process image, lower case
  std::string instance, cls;  // window class (X11 WM_CLASS)
  std::string title;          // UTF-8
  bool visible = false;       // shown, or minimised (still a window of the session)
  bool minimised = false;
  bool has_owner = false;  // transient for another window
  bool tool = false;       // a window type other than a normal window or dialog
};

// One connection to the display, used by one typing job at a time.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Types the text one character at a time, skipping CR and LF, waiting `per_unit` after
  // each UTF-16 unit the character takes (two for characters outside the BMP).
  virtual void type_text(std::string_view utf8, std::chrono::milliseconds per_unit) = 0;
  virtual void press(Key key, std::chrono::milliseconds hold) = 0;
  // Releases Control, Shift and Alt keys (AltGr included) that are down.
  virtual void release_stuck_modifiers() = 0;
  // Back to the previous window (Alt+Tab).
  virtual void alt_tab() = 0;

  // Front to back.
  virtual std::vector<TopWindow> top_level_windows() = 0;
  // Restore (if minimised), raise and activate; true once it is the active window.
  virtual bool restore_and_activate(const TopWindow& window) = 0;
  // Second attempt: raise and set the input focus directly.
  virtual bool force_focus(std::uint64_t window) = 0;
};

class Typing {
 public:
  virtual ~Typing() = default;
  // nullptr when no display can be opened.
  virtual std::unique_ptr<Keyboard> open_keyboard() = 0;
  // Program shutdown: typing stops at the next character and every key borrowed by any
  // keyboard is given back. Safe to call from the main thread while a job runs.
  virtual void stop_all_and_restore() = 0;
  virtual bool stopping() = 0;
};

// The installed implementation: the system's own (X11 here) unless a test installed another.
Typing& typing();
void set_typing(Typing* impl);

}  // namespace quillet::platform
