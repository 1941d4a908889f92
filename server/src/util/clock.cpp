/*
 * Reads the time, optionally shifted or frozen by a file, and formats it as UTC text.
 */
#include "util/clock.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace quillet::server {

std::int64_t Clock::nowMs() const {
  using namespace std::chrono;
  std::int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  if (!offsetFile_.empty()) {
    // Opened anew on each call, so edits take effect at once; a missing or unparsable file leaves
    // the system time.
    std::ifstream in(offsetFile_);
    // "=<seconds since the epoch>" stops the clock there; a plain number is an offset.
    const bool frozen = in.peek() == '=';
    if (frozen) in.get();
    double seconds = 0;
    if (in >> seconds)
      ms = frozen ? std::int64_t(seconds * 1000) : ms + std::int64_t(seconds * 1000);
  }
  return ms;
}

std::string isoTime(std::int64_t unixMs) {
  // 1704164645678 splits into 1704164645 seconds and 678 ms, giving 2024-01-02T03:04:05.678Z.
  std::time_t secs = unixMs / 1000;
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(unixMs % 1000));
  return buf;
}

}  // namespace quillet::server
