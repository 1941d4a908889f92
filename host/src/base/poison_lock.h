#pragma once
// A value behind a mutex that refuses further use once a holder left by an exception, so a
// half-updated record is never read as if it were whole.
#include <exception>
#include <expected>
#include <mutex>
#include <string>

namespace quillet {

inline constexpr const char* kPoisonedLockError = "poisoned lock: another task failed inside";

template <class T>
class PoisonLock {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(other.owner_), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {
      other.owner_ = nullptr;
    }
    Guard(const Guard&) = delete;
    ~Guard() {
      if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

   private:
    friend class PoisonLock;
    explicit Guard(PoisonLock* owner)
        : owner_(owner), lock_(owner->mutex_), exceptions_(std::uncaught_exceptions()) {}
    PoisonLock* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  std::expected<Guard, std::string> lock() {
    Guard guard(this);
    if (poisoned_) return std::unexpected(std::string(kPoisonedLockError));
    return guard;
  }

  // Tests only: start from a clean value.
  void reset(T value = T()) {
    std::lock_guard<std::mutex> g(mutex_);
    value_ = std::move(value);
    poisoned_ = false;
  }
  void poison_for_testing() {
    std::lock_guard<std::mutex> g(mutex_);
    poisoned_ = true;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace quillet
