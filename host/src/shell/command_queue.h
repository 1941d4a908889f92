#pragma once
// The one queue between the page and the host. Messages are answered in arrival order, one at
// a time, on the main thread. A message that waits (a modal dialog spins the loop) holds the
// queue: whatever arrives meanwhile is only queued and runs after it.
#include <deque>
#include <functional>

#include "commands/command.h"

namespace quillet::shell {

class CommandQueue {
 public:
  // The runner may take the message apart (move its arguments out).
  using Runner = std::function<CommandResult(json& message)>;
  using Reply = std::function<void(const CommandResult&)>;
  // Arranges for a callback to run once from the main loop (g_idle_add in the app).
  using Scheduler = std::function<void(std::function<void()>)>;

  CommandQueue(Runner run, Scheduler schedule);

  void push(json message, Reply reply);
  std::size_t pending() const { return pending_.size(); }

 private:
  struct Entry {
    json message;
    Reply reply;
  };
  void kick();
  void step();

  Runner run_;
  Scheduler schedule_;
  std::deque<Entry> pending_;
  bool busy_ = false;
  bool scheduled_ = false;
};

}  // namespace quillet::shell
