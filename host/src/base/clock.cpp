/*
 * Supplies the process-wide clock: an atomic pointer that is null until a clock is installed, with
 * the system clock as fallback.
 */
#include "base/clock.h"

#include <chrono>

namespace quillet::base {

namespace {
std::atomic<const Clock*> installed{nullptr};
}

std::uint64_t SystemClock::now_ms() const {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A date before 1970 would otherwise wrap to a huge unsigned value.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

const Clock& process_clock() {
  const Clock* c = installed.load();
  return c ? *c : system_clock();
}

void set_process_clock(const Clock* clock) { installed.store(clock); }

}  // namespace quillet::base
