#pragma once
// Wall-clock time as the programs use it: milliseconds since 1970-01-01 UTC (0 before that).
// Code that needs the time reads it through a Clock, so tests can move time without sleeping.
#include <atomic>
#include <cstdint>

namespace quillet::base {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t now_ms() const = 0;
  std::uint64_t now_seconds() const { return now_ms() / 1000; }
};

// The system's real-time clock.
class SystemClock final : public Clock {
 public:
  std::uint64_t now_ms() const override;
};

// A clock that only moves when told to (tests).
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::uint64_t start_ms = 0) : ms_(start_ms) {}
  std::uint64_t now_ms() const override { return ms_.load(); }
  void set_ms(std::uint64_t ms) { ms_.store(ms); }
  void advance_ms(std::uint64_t delta) { ms_.fetch_add(delta); }

 private:
  std::atomic<std::uint64_t> ms_;
};

const Clock& system_clock();

// The process-wide clock the host reads: the system clock unless a test installed another.
const Clock& process_clock();
// Installs `clock` (not owned; must outlive its use) as the process clock; nullptr restores
// the system clock.
void set_process_clock(const Clock* clock);

}  // namespace quillet::base
