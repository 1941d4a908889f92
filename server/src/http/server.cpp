// The only translation unit that includes Boost.Beast (it is slow to compile).
#include "http/server.hpp"

#include <array>
#include <atomic>
#include <cstdio>
#include <deque>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quillet::server::http {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = net::ip::tcp;

namespace {

struct Shared {
  Handler& handler;
  const ServerOptions& options;
  net::thread_pool& workers;
  std::atomic<std::size_t> connections{0};
  std::atomic<std::size_t> streams{0};  // open event streams
  // Bytes of request bodies and answers held in memory, across all connections.
  std::atomic<std::size_t> inFlight{0};
  std::mutex addressMu;
  std::unordered_map<std::string, std::size_t> perAddress;

  bool reserve(std::size_t n) {
    if (n == 0) return true;
    std::size_t cur = inFlight.load();
    do {
      if (n > options.memoryBudget || cur > options.memoryBudget - n) return false;
    } while (!inFlight.compare_exchange_weak(cur, cur + n));
    return true;
  }
  void release(std::size_t n) { inFlight -= n; }

  // Counts a connection from `address`; false when that address already holds its share.
  bool enter(const std::string& address) {
    std::lock_guard g(addressMu);
    std::size_t& n = perAddress[address];
    if (options.maxPerAddress && n >= options.maxPerAddress && !options.exemptFromCap(address)) {
      if (n == 0) perAddress.erase(address);
      return false;
    }
    ++n;
    return true;
  }
  void leave(const std::string& address) {
    std::lock_guard g(addressMu);
    auto it = perAddress.find(address);
    if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
  }
};

void logError(std::string_view what, const beast::error_code& ec) {
  std::cerr << "quillet-server: " << what << ": " << ec.message() << "\n";
}

template <class Derived>
class Session {
 public:
  Session(Shared& shared, std::string address) : shared_(shared), address_(std::move(address)) {
    ++shared_.connections;
  }
  ~Session() {
    if (streaming_) --shared_.streams;
    shared_.release(reserved_);
    shared_.leave(address_);
    --shared_.connections;
  }

 protected:
  Derived& self() { return static_cast<Derived&>(*this); }
  // The tcp_stream at the bottom, which owns the timeout and the socket even when TLS lies on top.
  auto& lowest() { return beast::get_lowest_layer(self().stream()); }

  void readRequest() {
    // A parser handles one message, so each request gets a new one. buffer_ is kept, because it
    // may already hold the first bytes of the next request.
    parser_.emplace();
    parser_->header_limit(std::uint32_t(shared_.options.headerLimit));
    parser_->body_limit(boost::none);  // the route's limit is applied once the header is read
    // This deadline is not renewed before the body is read, so header and body together must
    // arrive within requestTimeout. It also ends idle kept-alive connections.
    lowest().expires_after(shared_.options.requestTimeout);
    bhttp::async_read_header(
        self().stream(), buffer_, *parser_,
        beast::bind_front_handler(&Session::onHeader, self().shared_from_this()));
  }

  void onHeader(beast::error_code ec, std::size_t) {
    if (ec == bhttp::error::end_of_stream || ec == beast::error::timeout ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset ||
        ec == net::ssl::error::stream_truncated)
      return self().close();
    if (ec == bhttp::error::header_limit) return fail(431, "请求头太大");
    if (ec == bhttp::error::body_limit) return tooLarge(0);
    if (ec) return fail(400, "无法识别的请求");
    auto& req = parser_->get();
    // Without a body there is nothing to admit: the handler checks the login as it answers.
    if (const auto len = parser_->content_length(); !parser_->chunked() && (!len || *len == 0))
      return admitted(Admission{});
    // The login is checked (on a worker: it reads the database) before any body is read.
    net::post(
        shared_.workers,
        [self = self().shared_from_this(), method = std::string(req.method_string()),
         target = std::string(req.target()), auth = std::string(req[bhttp::field::authorization])] {
          Admission a;
          try {
            a = self->shared_.handler.admit(method, target, auth);
          } catch (const std::exception& e) {
            std::cerr << "quillet-server: unhandled: " << e.what() << "\n";
            a.refusal = self->shared_.handler.failure(500, "服务器内部错误，请稍后再试");
          }
          net::post(self->lowest().get_executor(),
                    [self, a = std::move(a)]() mutable { self->admitted(std::move(a)); });
        });
  }

  void admitted(Admission a) {
    if (a.refusal) return fail(std::move(*a.refusal));
    auto& req = parser_->get();
    const std::size_t limit = a.bodyLimit;
    const auto len = parser_->content_length();
    if (len && *len > limit) return tooLarge(limit);
    // The body string is sized to the declared length up front; a chunked one may grow to the
    // limit. Either way the bytes are counted against the budget before any arrive.
    if (!holdRequest(len ? std::size_t(*len) : (parser_->chunked() ? limit : 0))) return busy();
    parser_->body_limit(limit);
    if (bhttp::token_list(req[bhttp::field::expect]).exists("100-continue")) {
      auto cont = std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_,
                                                                       req.version());
      return bhttp::async_write(
          self().stream(), *cont,
          [self = self().shared_from_this(), cont](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            self->readBody();
          });
    }
    readBody();
  }

  bool holdRequest(std::size_t n) {
    if (!shared_.reserve(n)) return false;
    reserved_ += n;
    return true;
  }

  void busy() {
    Response res = shared_.handler.failure(503, "服务器繁忙，请稍后再试");
    res.headers.emplace_back("Retry-After", "5");
    fail(std::move(res));
  }

  void readBody() {
    // Read large bodies in large pieces: the buffer is drained into the body as it fills, so it
    // would otherwise stay at the header's small size and a 16 MiB upload take 32 768 reads.
    buffer_.reserve(64 * 1024);
    // The body's deadline is our own timer, not the stream's: a stream that times out closes its
    // socket, and the client would never see the 408.
    lowest().expires_never();
    bodyTimedOut_ = false;
    bodyTimer_.emplace(lowest().get_executor());
    bodyTimer_->expires_after(shared_.options.requestTimeout);
    bodyTimer_->async_wait([self = self().shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->bodyTimedOut_ = true;
      beast::error_code ignored;
      self->lowest().socket().cancel(ignored);
    });
    bhttp::async_read(self().stream(), buffer_, *parser_,
                      beast::bind_front_handler(&Session::onBody, self().shared_from_this()));
  }

  void onBody(beast::error_code ec, std::size_t) {
    if (bodyTimer_) bodyTimer_->cancel();
    if (ec == bhttp::error::body_limit) return tooLarge(parser_->get().payload_size().value_or(0));
    if (bodyTimedOut_) return fail(408, "请求超时");
    // A body the parser refuses (a malformed chunk, say) is answered; a lost connection is not.
    if (ec && ec.category() == bhttp::make_error_code(bhttp::error::bad_chunk).category() &&
        ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message)
      return fail(400, "请求内容的格式不对");
    if (ec) return self().close();
    lowest().expires_never();  // the handler's time is not the client's
    auto msg = parser_->release();
    Request req;
    req.method = std::string(msg.method_string());
    req.target = std::string(msg.target());
    req.authorization = std::string(msg[bhttp::field::authorization]);
    req.contentType = std::string(msg[bhttp::field::content_type]);
    req.forwardedFor = std::string(msg["X-Forwarded-For"]);
    req.body = std::move(msg.body());
    beast::error_code ep;
    auto remote = lowest().socket().remote_endpoint(ep);
    req.remoteAddress = ep ? address_ : remote.address().to_string();
    keepAlive_ = msg.keep_alive();
    version_ = msg.version();
    net::post(shared_.workers, [self = self().shared_from_this(), req = std::move(req)]() mutable {
      Response res;
      try {
        res = self->shared_.handler.handle(req);
      } catch (const std::exception& e) {
        std::cerr << "quillet-server: unhandled: " << e.what() << "\n";
        res = self->shared_.handler.failure(500, "服务器内部错误，请稍后再试");
      }
      // The request's bytes are gone; the answer's are held until the client has read them.
      std::string().swap(req.body);
      self->shared_.release(self->reserved_);
      self->reserved_ = 0;
      if (!self->holdRequest(res.body.size())) {
        res = self->shared_.handler.failure(503, "服务器繁忙，请稍后再试");
        res.headers.emplace_back("Retry-After", "5");
      }
      net::post(self->lowest().get_executor(),
                [self, res = std::move(res)]() mutable { self->write(std::move(res), false); });
    });
  }

  void tooLarge(std::size_t) { fail(413, "请求内容太大，超过了这个接口允许的上限"); }

  // Answers a request the HTTP layer refuses, then closes: the rest of the stream cannot be
  // trusted.
  void fail(int status, std::string_view message) {
    fail(shared_.handler.failure(status, message));
  }
  void fail(Response res) {
    if (parser_ && parser_->is_header_done()) version_ = parser_->get().version();
    write(std::move(res), true);
  }

  void write(Response res, bool close) {
    if (res.events && !close) return startEvents(std::move(res));
    if (!res.file.empty()) {
      bhttp::file_body::value_type file;
      beast::error_code ec;
      file.open(res.file.c_str(), beast::file_mode::scan, ec);
      if (!ec) return send<bhttp::file_body>(std::move(res), std::move(file), close);
      res = shared_.handler.failure(404, "找不到这个文件");
    }
    if (res.fixedBody) {
      const std::string_view bytes = *res.fixedBody;
      return send<bhttp::span_body<const char>>(std::move(res), {bytes.data(), bytes.size()},
                                                close);
    }
    std::string body = std::move(res.body);
    send<bhttp::string_body>(std::move(res), std::move(body), close);
  }

  template <class Body>
  void send(Response res, typename Body::value_type body, bool close) {
    auto out = std::make_shared<bhttp::response<Body>>();
    out->version(version_ ? version_ : 11);
    out->result(static_cast<unsigned>(res.status));
    out->set(bhttp::field::server, "quillet-server");
    out->set(bhttp::field::access_control_allow_origin, "*");
    if (!shared_.options.tlsCert.empty())
      out->set(bhttp::field::strict_transport_security, "max-age=31536000");
    if (!res.contentType.empty()) out->set(bhttp::field::content_type, res.contentType);
    for (auto& [k, v] : res.headers) out->set(k, v);
    out->body() = std::move(body);
    out->keep_alive(keepAlive_ && !close);
    out->prepare_payload();
    lowest().expires_after(shared_.options.requestTimeout);
    bhttp::async_write(
        self().stream(), *out,
        [self = self().shared_from_this(), out, close](beast::error_code ec, std::size_t) {
          self->shared_.release(self->reserved_);
          self->reserved_ = 0;
          if (ec) return self->close();
          if (close) return self->lingerClose();
          if (!out->keep_alive()) return self->close();
          self->readRequest();
        });
  }

  // --- Event streams -------------------------------------------------------------------------
  // The answer's head goes out with chunked encoding and the stream stays open: each event is one
  // chunk. The application sends through a Sink from any thread; the events are written here, one
  // at a time, on the connection's strand. A client that reads nothing for a request timeout, or
  // lets more than kEventBacklog events pile up, is dropped (it reconnects and catches up), so a
  // stream costs a socket and a few hundred bytes, never a share of the memory budget.
  static constexpr std::size_t kEventBacklog = 32;

  class Sink final : public EventSink {
   public:
    explicit Sink(std::weak_ptr<Derived> session) : session_(std::move(session)) {}
    bool send(std::string text) override {
      auto s = session_.lock();
      if (!s || s->eventsClosed_.load()) return false;
      auto& lowest = beast::get_lowest_layer(s->stream());
      net::post(lowest.get_executor(),
                [s, text = std::move(text)]() mutable { s->queueEvent(std::move(text)); });
      return true;
    }
    void close() override {
      auto s = session_.lock();
      if (!s || s->eventsClosed_.load()) return;
      auto& lowest = beast::get_lowest_layer(s->stream());
      net::post(lowest.get_executor(), [s] { s->endEvents(); });
    }

   private:
    std::weak_ptr<Derived> session_;
  };

  void startEvents(Response res) {
    shared_.release(reserved_);
    reserved_ = 0;
    if (shared_.streams.fetch_add(1) >= shared_.options.maxEventStreams) {
      --shared_.streams;
      return busy();
    }
    streaming_ = true;
    // Nothing more is read as a request: the parser and its buffer go.
    parser_.reset();
    buffer_.clear();
    buffer_.shrink_to_fit();
    auto head = std::make_shared<bhttp::response<bhttp::empty_body>>(
        static_cast<bhttp::status>(res.status), version_ ? version_ : 11);
    head->set(bhttp::field::server, "quillet-server");
    head->set(bhttp::field::access_control_allow_origin, "*");
    if (!shared_.options.tlsCert.empty())
      head->set(bhttp::field::strict_transport_security, "max-age=31536000");
    head->set(bhttp::field::content_type, "text/event-stream; charset=utf-8");
    head->set(bhttp::field::cache_control, "no-store");
    head->set("X-Accel-Buffering", "no");  // nginx: pass each event on at once
    for (auto& [k, v] : res.headers) head->set(k, v);
    head->keep_alive(true);
    head->chunked(true);
    auto sr = std::make_shared<bhttp::response_serializer<bhttp::empty_body>>(*head);
    lowest().expires_never();
    writeTimer_.emplace(lowest().get_executor());
    pingTimer_.emplace(lowest().get_executor());
    armWriteDeadline();
    writing_ = true;
    bhttp::async_write_header(
        self().stream(), *sr,
        [self = self().shared_from_this(), head, sr, attach = std::move(res.events),
         first = std::move(res.body)](beast::error_code ec, std::size_t) mutable {
          self->writeTimer_->cancel();
          self->writing_ = false;
          if (ec) return self->endEvents();
          self->sink_ = std::make_shared<Sink>(self->weak_from_this());
          self->watchClose();
          self->schedulePing();
          if (!first.empty()) self->queueEvent(std::move(first));
          self->keep_ = attach(self->sink_);
        });
  }

  void queueEvent(std::string text) {
    if (!streaming_ || eventsClosed_) return;
    if (outbox_.size() >= kEventBacklog) return endEvents();
    char size[24];
    std::snprintf(size, sizeof size, "%zx\r\n", text.size());
    outbox_.push_back(size + std::move(text) + "\r\n");
    if (!writing_) writeNext();
  }

  void writeNext() {
    writing_ = true;
    auto chunk = std::make_shared<std::string>(std::move(outbox_.front()));
    outbox_.pop_front();
    armWriteDeadline();
    net::async_write(self().stream(), net::buffer(*chunk),
                     [self = self().shared_from_this(), chunk](beast::error_code ec, std::size_t) {
                       self->writeTimer_->cancel();
                       self->writing_ = false;
                       if (ec) return self->endEvents();
                       if (!self->outbox_.empty()) self->writeNext();
                     });
  }

  void armWriteDeadline() {
    writeTimer_->expires_after(shared_.options.requestTimeout);
    writeTimer_->async_wait([self = self().shared_from_this()](beast::error_code ec) {
      if (!ec) self->endEvents();
    });
  }

  void schedulePing() {
    pingTimer_->expires_after(shared_.options.eventPing);
    pingTimer_->async_wait([self = self().shared_from_this()](beast::error_code ec) {
      if (ec || self->eventsClosed_) return;
      self->queueEvent(": keep-alive\n\n");
      self->schedulePing();
    });
  }

  // A client sends nothing on an event stream: whatever arrives, or its end, closes the stream.
  void watchClose() {
    self().stream().async_read_some(
        net::buffer(probe_),
        [self = self().shared_from_this()](beast::error_code, std::size_t) { self->endEvents(); });
  }

  void endEvents() {
    if (eventsClosed_.exchange(true)) return;
    outbox_.clear();
    if (writeTimer_) writeTimer_->cancel();
    if (pingTimer_) pingTimer_->cancel();
    self().close();
  }

  Shared& shared_;
  std::string address_;
  bool streaming_ = false;
  std::atomic<bool> eventsClosed_{false};
  bool writing_ = false;
  std::deque<std::string> outbox_;
  std::optional<net::steady_timer> writeTimer_, pingTimer_;
  std::shared_ptr<EventSink> sink_;
  std::shared_ptr<void> keep_;  // what the application ties to the stream
  std::array<char, 64> probe_;
  std::size_t reserved_ = 0;  // bytes of the budget this connection holds
  std::optional<net::steady_timer> bodyTimer_;
  bool bodyTimedOut_ = false;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  bool keepAlive_ = false;
  unsigned version_ = 11;
};

class PlainSession : public Session<PlainSession>,
                     public std::enable_shared_from_this<PlainSession> {
 public:
  PlainSession(tcp::socket&& socket, Shared& shared, std::string address)
      : Session(shared, std::move(address)), stream_(std::move(socket)) {}
  beast::tcp_stream& stream() { return stream_; }
  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readRequest(); });
  }
  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
  }
  // After refusing a request whose body is still arriving, keep reading (and dropping) it for a
  // short while: closing at once would reset the connection and the client might never see the
  // answer. Bounded in time and bytes.
  void lingerClose() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return close();
    stream_.expires_after(std::chrono::seconds(3));
    lingerBudget_ = 128 * 1024 * 1024;
    drain();
  }

 private:
  void drain() {
    stream_.async_read_some(net::buffer(scratch_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              // The timeout also arrives here as an error. Testing n against the
                              // budget before subtracting keeps the unsigned value from wrapping
                              // round.
                              if (ec || n >= self->lingerBudget_) return self->close();
                              self->lingerBudget_ -= n;
                              self->drain();
                            });
  }
  beast::tcp_stream stream_;
  std::array<char, 16384> scratch_;
  std::size_t lingerBudget_ = 0;
};

class TlsSession : public Session<TlsSession>, public std::enable_shared_from_this<TlsSession> {
 public:
  TlsSession(tcp::socket&& socket, net::ssl::context& ctx, Shared& shared, std::string address)
      : Session(shared, std::move(address)), stream_(std::move(socket), ctx) {}
  beast::ssl_stream<beast::tcp_stream>& stream() { return stream_; }
  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      beast::get_lowest_layer(self->stream_).expires_after(self->shared_.options.requestTimeout);
      self->stream_.async_handshake(net::ssl::stream_base::server, [self](beast::error_code ec) {
        if (ec) return self->closeSocket();
        self->readRequest();
      });
    });
  }
  void lingerClose() { close(); }
  void close() {
    if (closing_) return;
    closing_ = true;
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(2));
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) { self->closeSocket(); });
  }

 private:
  void closeSocket() {
    beast::error_code ec;
    beast::get_lowest_layer(stream_).socket().close(ec);
  }
  beast::ssl_stream<beast::tcp_stream> stream_;
  bool closing_ = false;
};

}  // namespace

struct Server::Impl {
  ServerOptions options;
  Handler& handler;
  net::io_context ioc;
  net::thread_pool workers;
  Shared shared;
  tcp::acceptor acceptor{ioc};
  std::optional<net::ssl::context> tls;
  net::steady_timer retry{ioc};
  // Held by pointer so that a timer keeps its address when the vector grows; the ticks keep raw
  // pointers to them.
  std::vector<std::unique_ptr<net::steady_timer>> timers;
  std::vector<std::shared_ptr<std::function<void()>>> ticks;

  Impl(ServerOptions o, Handler& h)
      : options(std::move(o)),
        handler(h),
        ioc(options.ioThreads),
        workers(std::size_t(options.workers)),
        shared{handler, options, workers} {
    if (!options.tlsCert.empty()) {
      tls.emplace(net::ssl::context::tls_server);
      tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                       net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                       net::ssl::context::no_tlsv1_1 | net::ssl::context::no_compression);
      // Mozilla's "intermediate" profile, without finite-field DHE: TLS 1.2 offers only
      // forward-secret ECDHE with AEAD ciphers (no static RSA key exchange, no CBC), in our
      // order rather than the client's; TLS 1.3 keeps its own (all AEAD) suites.
      SSL_CTX* ctx = tls->native_handle();
      static constexpr const char* kTls12Ciphers =
          "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
          "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
          "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
      if (SSL_CTX_set_cipher_list(ctx, kTls12Ciphers) != 1 ||
          SSL_CTX_set1_groups_list(ctx, "X25519:prime256v1:secp384r1") != 1)
        throw std::runtime_error("TLS settings refused by OpenSSL");
      SSL_CTX_set_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
      tls->use_certificate_chain_file(options.tlsCert);
      tls->use_private_key_file(options.tlsKey, net::ssl::context::pem);
    }
  }

  void accept() {
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
      if (ec == net::error::operation_aborted) return;
      if (ec) {
        // Out of descriptors or a similar passing failure: wait a little instead of spinning.
        logError("accept", ec);
        retry.expires_after(std::chrono::milliseconds(100));
        retry.async_wait([this](beast::error_code e) {
          if (!e) accept();
        });
        return;
      }
      beast::error_code ep;
      const auto remote = socket.remote_endpoint(ep);
      std::string address = ep ? std::string() : remote.address().to_string();
      if (shared.connections.load() >= options.maxConnections || !shared.enter(address)) {
        // Over the cap, or over one address's share of it: refuse rather than run out of
        // descriptors or let one client hold them all.
        beast::error_code ignored;
        socket.close(ignored);
      } else if (tls) {
        std::make_shared<TlsSession>(std::move(socket), *tls, shared, std::move(address))->start();
      } else {
        std::make_shared<PlainSession>(std::move(socket), shared, std::move(address))->start();
      }
      accept();
    });
  }
};

Server::Server(ServerOptions options, Handler& handler)
    : impl_(std::make_unique<Impl>(std::move(options), handler)) {}
// Running jobs use the handler and post to ioc, so they must finish before Impl is destroyed.
Server::~Server() { impl_->workers.join(); }

// Must precede run, whose accept needs an open acceptor. The calls throw on failure, for instance
// when the address is taken. With port 0 the system picks a free port, and the return value tells
// which.
unsigned short Server::listen() {
  auto& a = impl_->acceptor;
  const auto address = net::ip::make_address(impl_->options.host);
  tcp::endpoint ep(address, impl_->options.port);
  a.open(ep.protocol());
  a.set_option(net::socket_base::reuse_address(true));
  a.bind(ep);
  a.listen(net::socket_base::max_listen_connections);
  return a.local_endpoint().port();
}

// Runs the task once when the I/O loop starts and then every period. The timer is set again
// without waiting for the task, so with a period of 10 s a task that takes 15 s can overlap its
// next run.
void Server::every(std::chrono::seconds period, std::function<void()> task) {
  auto timer = std::make_unique<net::steady_timer>(impl_->ioc);
  auto* t = timer.get();
  impl_->timers.push_back(std::move(timer));
  // The function refers to itself through a weak_ptr; a shared_ptr would form a cycle and it would
  // not be freed. The strong reference is the one stored in ticks.
  auto tick = std::make_shared<std::function<void()>>();
  *tick = [this, t, period, task, weak = std::weak_ptr(tick)] {
    net::post(impl_->workers, [task] {
      try {
        task();
      } catch (const std::exception& e) {
        std::cerr << "quillet-server: periodic task failed: " << e.what() << "\n";
      }
    });
    t->expires_after(period);
    t->async_wait([weak](beast::error_code ec) {
      if (auto f = weak.lock(); f && !ec) (*f)();
    });
  };
  net::post(impl_->ioc, [tick] { (*tick)(); });
  impl_->ticks.push_back(tick);
}

// Blocks until SIGINT or SIGTERM. Stopping ioc makes its threads return without completing pending
// operations, so answers still being written are cut off.
void Server::run() {
  net::signal_set signals(impl_->ioc, SIGINT, SIGTERM);
  signals.async_wait([this](beast::error_code, int) {
    beast::error_code ec;
    impl_->acceptor.close(ec);
    impl_->ioc.stop();
  });
  impl_->accept();
  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread also runs the loop: ioThreads = 4 creates three
  // threads.
  for (int i = 1; i < impl_->options.ioThreads; ++i)
    threads.emplace_back([this] { impl_->ioc.run(); });
  impl_->ioc.run();
  for (auto& t : threads) t.join();
  // Jobs still in the queue are dropped; those already running are waited for in the destructor.
  impl_->workers.stop();
}

}  // namespace quillet::server::http
