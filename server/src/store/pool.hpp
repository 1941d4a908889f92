#pragma once
// A fixed-size pool of connections shared by the worker threads.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "store/database.hpp"

namespace quillet::server::store {

class ConnectionPool {
 public:
  using Factory = std::function<std::unique_ptr<Connection>()>;
  ConnectionPool(Factory factory, std::size_t size)
      : factory_(std::move(factory)), capacity_(size) {}

  std::unique_ptr<Connection> take() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !idle_.empty() || created_ < capacity_; });
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
    ++created_;
    lock.unlock();
    try {
      return factory_();
    } catch (...) {
      std::lock_guard g(mu_);
      --created_;
      cv_.notify_one();
      throw;
    }
  }
  void give(std::unique_ptr<Connection> c) {
    std::lock_guard g(mu_);
    idle_.push_back(std::move(c));
    cv_.notify_one();
  }
  void forget() {  // a connection was dropped instead of given back
    std::lock_guard g(mu_);
    --created_;
    cv_.notify_one();
  }

 private:
  Factory factory_;
  std::size_t capacity_;
  std::size_t created_ = 0;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::mutex mu_;
  std::condition_variable cv_;
};

// A database whose connections come from one pool (both backends).
class PooledDatabase : public Database {
 public:
  PooledDatabase(ConnectionPool::Factory factory, std::size_t size)
      : pool_(std::move(factory), size) {}

 protected:
  Lease acquire() override { return Lease(this, pool_.take()); }
  void release(std::unique_ptr<Connection> c) override {
    if (c)
      pool_.give(std::move(c));
    else
      pool_.forget();  // dropped after a failure: the pool may open a new one
  }

 private:
  ConnectionPool pool_;
};

}  // namespace quillet::server::store
