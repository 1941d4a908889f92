#pragma once
// Live sync: each signed-in device keeps one event stream open (GET /api/v1/vault/events) and is
// told when its account's backup, a shared vault it belongs to or an emergency grant naming it
// changes. Events carry a kind and ids or checksums, never data: the device fetches what it
// needs through the usual endpoints. With PostgreSQL the news goes through NOTIFY, so a change
// made through one server process reaches the devices connected to every other; with SQLite
// there is one process and the news stays in it.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/message.hpp"
#include "store/database.hpp"

namespace quillet::server::api {

struct Context;
struct Route;
struct Reply;

class EventHub {
 public:
  EventHub(store::Database& db, std::size_t perAccount) : db_(db), perAccount_(perAccount) {}
  // Starts receiving the other processes' news where the database carries it; call once, after
  // the schema is migrated.
  void start();

  // Tells every open stream of these accounts: one event `{kind, ...}`.
  void publish(const std::vector<std::string>& userIds, const nlohmann::json& event);
  // Whether the account already holds its share of streams (closed ones are forgotten first).
  bool full(const std::string& userId);
  // `tokenHash`: the login the stream was opened with; see closeRevoked.
  void attach(const std::string& userId, const std::string& tokenHash,
              std::shared_ptr<http::EventSink> sink);
  // Ends the streams whose login no longer holds (logged out, password changed, revoked, account
  // disabled or expired); `valid` answers for one token hash. Run now and then.
  void closeRevoked(const std::function<bool(const std::string&)>& valid);
  std::size_t openStreams();

  // The text of one event as the stream carries it.
  static std::string frame(const nlohmann::json& event);

 private:
  void deliver(const std::vector<std::string>& userIds, const std::string& text);
  void deliverToAll(const std::string& text);
  void received(const std::string& payload);

  store::Database& db_;
  const std::size_t perAccount_;
  std::unique_ptr<store::Database::Listener> listener_;
  std::mutex mu_;
  struct Entry {
    std::weak_ptr<http::EventSink> sink;
    std::string tokenHash;
    bool expired() const { return sink.expired(); }
  };
  std::unordered_map<std::string, std::vector<Entry>> sinks_;
  std::size_t sweep_ = 0;
};

// The accounts a write through `route` concerns, read before it runs (a deleted shared vault or
// grant still names them), and the news told to them, with those concerned after it, once it
// succeeded.
std::vector<std::string> concernedBefore(Context& ctx, const Route& route);
void tellAfterWrite(Context& ctx, const Route& route, const Reply& reply,
                    std::vector<std::string> concerned);

std::vector<Route> eventRoutes();

}  // namespace quillet::server::api
