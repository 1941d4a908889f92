#pragma once
// A display that records what the typing engine asks of it, for tests without an X server.
// Installs itself for its lifetime.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/typing.h"

namespace quillet::platform::fake {

class FakeTyping final : public Typing {
 public:
  FakeTyping();
  ~FakeTyping() override;
  FakeTyping(const FakeTyping&) = delete;
  FakeTyping& operator=(const FakeTyping&) = delete;

  std::unique_ptr<Keyboard> open_keyboard() override;
  void stop_all_and_restore() override;
  bool stopping() override;

  // --- what the test sets --------------------------------------------------------------
  bool display_available = true;
  std::vector<TopWindow> windows;  // front to back
  bool activation_works = true;    // restore_and_activate succeeds
  bool focus_works = true;         // force_focus succeeds
  // Called after each recorded event (on the typing thread), e.g. to stop the program midway.
  std::function<void(const std::string& event)> on_event;

  // --- what happened, in order ---------------------------------------------------------
  // "type:<text>", "press:Tab:<ms>", "press:Enter:<ms>", "release-modifiers", "alt-tab",
  // "activate:<id>", "focus:<id>", "list-windows", "open", "close", "stop".
  std::vector<std::string> events() const;
  // Waits until `event` has been recorded `times` times; false on time-out.
  bool wait_for(const std::string& event, int times = 1,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Keyboards opened and not yet closed.
  int open_keyboards() const;

  void record(std::string event);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> events_;
  int open_ = 0;
  bool stopping_ = false;
  friend class FakeKeyboard;
};

}  // namespace quillet::platform::fake
