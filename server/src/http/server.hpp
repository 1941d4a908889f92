#pragma once
// HTTP/1.1 server: Boost.Beast on one io_context run by a few threads; request handlers run on a
// separate worker pool so a slow database call or password hash never stalls other connections.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "http/message.hpp"

namespace quillet::server::http {

struct ServerOptions {
  std::string host = "127.0.0.1";
  unsigned short port = 8787;
  int ioThreads = 2;
  int workers = 8;
  std::size_t maxConnections = 4096;
  std::size_t maxPerAddress = 256;  // 0: no cap per client address
  // Addresses the per-address cap does not apply to (a reverse proxy speaks for many clients).
  std::function<bool(const std::string&)> exemptFromCap = [](const std::string&) { return false; };
  std::size_t memoryBudget = 256 * 1024 * 1024;  // request bodies and answers held at once
  std::chrono::seconds requestTimeout{
      10};  // whole request, and idle time between keep-alive requests
  std::size_t headerLimit = 16 * 1024;
  // Event streams (live sync): open at most, and the keep-alive comment's period. They hold no
  // share of the memory budget (an event is a few dozen bytes), and each client's queue is short.
  std::size_t maxEventStreams = 3072;
  std::chrono::seconds eventPing{25};
  std::string tlsCert, tlsKey;  // both set: TLS only
};

class Server {
 public:
  Server(ServerOptions options, Handler& handler);
  ~Server();
  // Binds and listens; returns the bound port (useful with port 0).
  unsigned short listen();
  // Runs `task` on a worker every `period` (first run right away).
  void every(std::chrono::seconds period, std::function<void()> task);
  // Serves until SIGINT or SIGTERM.
  void run();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::server::http
