#include "shell/command_queue.h"

#include <malloc.h>

#include <exception>

namespace quillet::shell {

CommandQueue::CommandQueue(Runner run, Scheduler schedule)
    : run_(std::move(run)), schedule_(std::move(schedule)) {}

void CommandQueue::push(json message, Reply reply) {
  pending_.push_back({std::move(message), std::move(reply)});
  kick();
}

void CommandQueue::kick() {
  if (busy_ || scheduled_ || pending_.empty()) return;
  scheduled_ = true;
  schedule_([this] {
    scheduled_ = false;
    step();
  });
}

// One message per turn of the loop keeps the window responsive under a burst of calls.
void CommandQueue::step() {
  if (busy_ || pending_.empty()) return;
  busy_ = true;
  Entry entry = std::move(pending_.front());
  pending_.pop_front();
  CommandResult result;
  try {
    result = run_(entry.message);
  } catch (const std::exception& e) {
    result = std::unexpected(std::string(e.what()));
  }
  busy_ = false;
  entry.reply(result);
  // Large commands (the whole vault file) leave freed heap behind; hand it back once idle.
  if (pending_.empty()) malloc_trim(0);
  kick();
}

}  // namespace quillet::shell
