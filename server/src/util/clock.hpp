#pragma once
// The server's one time source. Normal runs read the system clock; a test run may name a file
// holding an offset in seconds that is added to every reading, so waiting periods and expiry can
// be exercised without sleeping (several server processes can share the same file). A file
// holding "=<seconds>" stops the clock at that instant, for tests that must not depend on how
// long a burst of requests takes.
#include <cstdint>
#include <filesystem>
#include <string>

namespace quillet::server {

class Clock {
 public:
  explicit Clock(std::filesystem::path offsetFile = {}) : offsetFile_(std::move(offsetFile)) {}
  std::int64_t nowMs() const;
  std::int64_t now() const { return nowMs() / 1000; }
  bool testable() const { return !offsetFile_.empty(); }

 private:
  std::filesystem::path offsetFile_;
};

std::string isoTime(std::int64_t unixMs);  // 2024-01-02T03:04:05.678Z

}  // namespace quillet::server
