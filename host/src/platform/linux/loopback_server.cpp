#include "platform/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include "platform/linux/tcp_peer.h"

namespace quillet::platform {
namespace {

struct Connection {
  int fd;
  std::atomic<int>* active;
  const std::function<void(int)>* handle;
};

void* connection_main(void* arg) {
  std::unique_ptr<Connection> c(static_cast<Connection*>(arg));
  try {
    (*c->handle)(c->fd);
  } catch (...) {
    // A request that cannot be handled is dropped; the server itself carries on.
  }
  close(c->fd);
  c->active->fetch_sub(1);
  return nullptr;
}

}  // namespace

std::optional<int> listen_loopback(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 128) != 0) {
    close(fd);
    return std::nullopt;
  }
  return fd;
}

std::uint16_t bound_port(int listener) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

void serve_connections(int listener, int max_connections, std::function<void(int fd)> handle) {
  // Lives as long as the loop, which never ends: connection threads may use it at any time.
  static std::atomic<int> active{0};
  const auto* shared = new std::function<void(int)>(std::move(handle));
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // Requests are tiny: a small stack keeps a burst of connections cheap.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors or similar: back off briefly instead of spinning.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) usleep(10000);
      continue;
    }
    if (active.fetch_add(1) >= max_connections) {
      active.fetch_sub(1);
      close(fd);
      continue;
    }
    auto* c = new Connection{fd, &active, shared};
    pthread_t thread;
    if (pthread_create(&thread, &attr, connection_main, c) != 0) {
      delete c;
      active.fetch_sub(1);
      close(fd);
    }
  }
}

bool peer_is_same_user(int fd) { return linux_desktop::tcp_peer_is_same_user(fd); }

}  // namespace quillet::platform
