// Baseline for bench/server: the same Beast + Asio stack (async, one io_context, keep-alive)
// answering every request with a fixed small JSON envelope. No routing, storage or hashing.
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// One keep-alive connection. Every pending handler captures a shared_ptr to the session, so the
// object lives while a read or write is outstanding and is destroyed, closing its socket, once a
// handler returns without starting another.
class Session : public std::enable_shared_from_this<Session> {
 public:
  explicit Session(tcp::socket s) : stream_(std::move(s)) {}
  void read() {
    // Drops the previous request's fields and body. buf_ is kept, since it may already hold the
    // start of the next request.
    req_ = {};
    http::async_read(
        stream_, buf_, req_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
          if (ec) return;
          self->res_ = {http::status::ok, self->req_.version()};
          self->res_.set(http::field::content_type, "application/json; charset=utf-8");
          self->res_.set(http::field::access_control_allow_origin, "*");
          self->res_.body() = R"({"success":true,"message":"操作成功","data":{}})";
          self->res_.keep_alive(self->req_.keep_alive());
          // Derives Content-Length from the body, so it must come after the body is set.
          self->res_.prepare_payload();
          http::async_write(self->stream_, self->res_, [self](beast::error_code ec, std::size_t) {
            if (!ec && self->res_.keep_alive()) self->read();
          });
        });
  }

 private:
  beast::tcp_stream stream_;
  beast::flat_buffer buf_;
  http::request<http::string_body> req_;
  http::response<http::string_body> res_;
};

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 2;
  net::io_context ioc(threads);
  tcp::acceptor acceptor(ioc, {net::ip::make_address("127.0.0.1"), 0});
  std::function<void()> accept = [&] {
    // A strand per connection keeps one session's handlers from running at the same time on
    // different threads.
    acceptor.async_accept(net::make_strand(ioc), [&](beast::error_code ec, tcp::socket s) {
      if (!ec) std::make_shared<Session>(std::move(s))->read();
      accept();
    });
  };
  accept();
  std::cout << "listening on http://127.0.0.1:" << acceptor.local_endpoint().port() << std::endl;
  std::vector<std::thread> pool;
  // The main thread also runs the context, so 2 threads means one extra here.
  for (int i = 1; i < threads; ++i) pool.emplace_back([&] { ioc.run(); });
  ioc.run();
}
