/*
 * Records typing calls as text events so that tests can check their order. FakeTyping installs
 * itself on construction and hands out FakeKeyboard objects, which refer back to it and report
 * through record(), so it must outlive them. The mutex guards the event list, the open count and
 * the stop flag; the test's settings are read without it.
 */
#include "platform/fake/fake_typing.h"

#include <algorithm>
#include <functional>

namespace quillet::platform::fake {

class FakeKeyboard final : public Keyboard {
 public:
  explicit FakeKeyboard(FakeTyping& owner) : owner_(owner) {}
  ~FakeKeyboard() override {
    {
      // The count drops before "close" is recorded, so a test that waits for "close" sees the
      // lower count. The lock must end first because record() takes the same non-recursive mutex.
      std::lock_guard<std::mutex> g(owner_.mutex_);
      --owner_.open_;
    }
    owner_.record("close");
  }
  void type_text(std::string_view utf8, std::chrono::milliseconds) override {
    owner_.record("type:" + std::string(utf8));
  }
  void press(Key key, std::chrono::milliseconds hold) override {
    owner_.record(std::string("press:") + (key == Key::Tab ? "Tab" : "Enter") + ":" +
                  std::to_string(hold.count()));
  }
  void release_stuck_modifiers() override { owner_.record("release-modifiers"); }
  void alt_tab() override { owner_.record("alt-tab"); }
  std::vector<TopWindow> top_level_windows() override {
    owner_.record("list-windows");
    return owner_.windows;
  }
  bool restore_and_activate(const TopWindow& window) override {
    owner_.record("activate:" + std::to_string(window.id));
    return owner_.activation_works;
  }
  bool force_focus(std::uint64_t window) override {
    owner_.record("focus:" + std::to_string(window));
    return owner_.focus_works;
  }

 private:
  FakeTyping& owner_;
};

FakeTyping::FakeTyping() { set_typing(this); }
FakeTyping::~FakeTyping() { set_typing(nullptr); }

std::unique_ptr<Keyboard> FakeTyping::open_keyboard() {
  if (!display_available) return nullptr;
  {
    std::lock_guard<std::mutex> g(mutex_);
    ++open_;
  }
  record("open");
  return std::make_unique<FakeKeyboard>(*this);
}

void FakeTyping::stop_all_and_restore() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    stopping_ = true;
  }
  record("stop");
}

bool FakeTyping::stopping() {
  std::lock_guard<std::mutex> g(mutex_);
  return stopping_;
}

void FakeTyping::record(std::string event) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    events_.push_back(event);
  }
  changed_.notify_all();
  // Runs with the mutex released, so the callback may call events() or stop_all_and_restore(). The
  // latter records "stop", which invokes the callback again.
  if (on_event) on_event(event);
}

std::vector<std::string> FakeTyping::events() const {
  std::lock_guard<std::mutex> g(mutex_);
  return events_;
}

bool FakeTyping::wait_for(const std::string& event, int times,
                          std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts the whole history, so events recorded before the wait began also satisfy it.
  return changed_.wait_for(
      lock, limit, [&] { return std::count(events_.begin(), events_.end(), event) >= times; });
}

int FakeTyping::open_keyboards() const {
  std::lock_guard<std::mutex> g(mutex_);
  return open_;
}

}  // namespace quillet::platform::fake
