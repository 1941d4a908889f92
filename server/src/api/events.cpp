// The event streams of live sync and the news that feeds them.
#include "api/events.hpp"

#include <algorithm>
#include <iostream>

#include "api/app.hpp"
#include "util/codec.hpp"
#include "util/text.hpp"

namespace quillet::server::api {
namespace {

// start listens on this name and publish notifies on it, so server processes sharing a database
// must agree on it.
constexpr const char* kChannel = "quillet_events";
// NOTIFY payloads stay under PostgreSQL's 8000 bytes: accounts go out in groups.
constexpr std::size_t kIdsPerNotice = 100;

// Holds a stream's news from the moment its account is attached (before the opening event's
// checksum is read) until the stream is open, so nothing changed in between goes untold.
class Relay final : public http::EventSink {
 public:
  bool send(std::string text) override {
    std::unique_lock g(mu_);
    if (!open_) {
      // The list is capped at 8 texts, so a stream that has not opened yet cannot pile up news
      // without bound.
      if (held_.size() < 8) held_.push_back(std::move(text));
      return true;
    }
    auto t = target_.lock();
    // The target is called without the lock, so a slow send does not block connect, close or other
    // senders. The shared pointer taken above keeps the target alive meanwhile.
    g.unlock();
    return t && t->send(std::move(text));
  }
  void connect(const std::shared_ptr<http::EventSink>& target) {
    std::vector<std::string> held;
    {
      std::lock_guard g(mu_);
      // Kept as a weak pointer, so the relay does not prolong the stream's life. Once the stream
      // is gone, send returns false.
      target_ = target;
      open_ = true;
      // Swapped out under the lock and sent after it, for the same reason as in send.
      held.swap(held_);
    }
    for (auto& t : held) target->send(std::move(t));
  }
  void close() override {
    std::unique_lock g(mu_);
    auto t = target_.lock();
    g.unlock();
    if (t) t->close();
  }

 private:
  std::mutex mu_;
  bool open_ = false;
  std::vector<std::string> held_;
  std::weak_ptr<http::EventSink> target_;
};

// The router accepts GET, POST, PUT and DELETE, so this means the last three.
bool isWrite(const Route& route) { return route.method != "GET"; }
bool under(const Route& route, std::string_view prefix) {
  return route.pattern.starts_with(prefix);
}

std::vector<std::string> membersOf(Context& ctx, const std::string& vaultId) {
  auto rows = ctx.app.db().read([&](store::Connection& c) {
    return c.query("SELECT user_id FROM shared_members WHERE vault_id = $1", {vaultId});
  });
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(r.text(0));
  return ids;
}

std::vector<std::string> partiesOf(Context& ctx, const std::string& grantId) {
  auto rows = ctx.app.db().read([&](store::Connection& c) {
    return c.query("SELECT grantor_id, grantee_id FROM emergency_grants WHERE id = $1", {grantId});
  });
  // Empty once the grant is deleted, which is why concernedBefore asks before the write runs.
  if (rows.empty()) return {};
  return {rows[0].text(0), rows[0].text(1)};
}

Reply openEvents(Context& ctx) {
  EventHub& hub = ctx.app.events();
  const std::string user = ctx.me().id;
  // Checked before attach, so a refused stream leaves no entry behind.
  if (hub.full(user)) failRetryAfter(429, "这个账号同时在线的设备太多，请稍后再试", 60);
  auto relay = std::make_shared<Relay>();
  std::string_view auth = ctx.request.authorization;
  // Skips the seven characters of "Bearer "; the min keeps substr from throwing on a shorter
  // header. The hub stores the hash rather than the token, and closeRevoked later asks about that
  // hash.
  hub.attach(user, codec::sha256Hex(text::trim(auth.substr(std::min<std::size_t>(7, auth.size())))),
             relay);
  // This must come after attach. A backup written before the read shows in the checksum, and one
  // written after it reaches the relay; read first, and a change in between would show in neither.
  auto rows = ctx.app.db().read([&](store::Connection& c) {
    return c.query("SELECT sha FROM backups WHERE user_id = $1", {user});
  });
  // In the event stream format `retry` sets the client's reconnect delay, here 5 seconds. An
  // account without a backup gets an empty checksum.
  Reply r;
  // A reconnecting device compares the checksum with the one it last synced.
  r.firstEvent =
      "retry: 5000\n\n" +
      EventHub::frame({{"kind", "hello"}, {"backup", rows.empty() ? "" : rows[0].text(0)}});
  // The hub holds the relay weakly, so this lambda and the pointer it returns are what keep it
  // alive. When they are gone, the hub's entry expires and is cleared by a later full or attach.
  r.events = [relay](std::shared_ptr<http::EventSink> sink) -> std::shared_ptr<void> {
    relay->connect(sink);
    return relay;
  };
  return r;
}

}  // namespace

std::vector<Route> eventRoutes() { return {bearer("GET", "/api/v1/vault/events", openEvents)}; }

std::vector<std::string> concernedBefore(Context& ctx, const Route& route) {
  // Without a path parameter the write creates something, so nobody is concerned yet;
  // tellAfterWrite finds the parties afterwards.
  if (!isWrite(route) || ctx.params.empty()) return {};
  if (under(route, "/api/v1/vault/shared/")) return membersOf(ctx, ctx.params[0]);
  if (under(route, "/api/v1/vault/emergency/")) return partiesOf(ctx, ctx.params[0]);
  return {};
}

void tellAfterWrite(Context& ctx, const Route& route, const Reply& reply,
                    std::vector<std::string> concerned) {
  if (!isWrite(route)) return;
  EventHub& hub = ctx.app.events();
  auto text = [&](const char* name) {
    return reply.data.is_object() && reply.data.contains(name) && reply.data[name].is_string()
               ? reply.data[name].get<std::string>()
               : std::string();
  };
  // Joins those concerned before the write, those concerned after it and the caller. Sorting comes
  // first because std::unique drops only neighbouring duplicates: b, a, b becomes a, b, b and then
  // a, b.
  auto merged = [&](std::vector<std::string> more) {
    concerned.insert(concerned.end(), more.begin(), more.end());
    concerned.push_back(ctx.me().id);
    std::sort(concerned.begin(), concerned.end());
    concerned.erase(std::unique(concerned.begin(), concerned.end()), concerned.end());
    return concerned;
  };
  if (route.pattern == "/api/v1/vault/backup") {
    hub.publish({ctx.me().id}, {{"kind", "backup"}, {"sha", text("payloadSha256")}});
  } else if (under(route, "/api/v1/vault/shared")) {
    // A creating write has no id in its path, so the id is taken from the reply.
    const std::string id = ctx.params.empty() ? text("vaultId") : ctx.params[0];
    if (id.empty()) return;
    json event = {{"kind", "shared"}, {"vaultId", id}};
    if (!text("blobSha").empty()) event["sha"] = text("blobSha");
    // A member removed by this write is only in the earlier list and one added by it only in the
    // later, so both are needed.
    hub.publish(merged(membersOf(ctx, id)), event);
  } else if (under(route, "/api/v1/vault/emergency")) {
    const std::string id = ctx.params.empty() ? text("id") : ctx.params[0];
    if (id.empty()) return;
    hub.publish(merged(partiesOf(ctx, id)), {{"kind", "emergency"}, {"id", id}});
  }
}

std::string EventHub::frame(const json& event) {
  // dump() without indent escapes line breaks inside strings, so the JSON fits one `data:` line.
  // The blank line ends the event.
  return "event: change\ndata: " + event.dump() + "\n\n";
}

void EventHub::start() {
  listener_ = db_.listen(
      kChannel, [this](const std::string& payload) { received(payload); },
      // Notices may have been missed while the connection was down: every device checks.
      [this] {
        deliverToAll(frame({{"kind", "resync"}}));
      });
}

void EventHub::publish(const std::vector<std::string>& userIds, const json& event) {
  if (userIds.empty()) return;
  // Without a listener no notice would come back to this process, so the event goes straight to
  // its own streams.
  if (!listener_) return deliver(userIds, frame(event));
  // Every process (this one included) hears it through LISTEN.
  for (std::size_t i = 0; i < userIds.size(); i += kIdsPerNotice) {
    // With 250 accounts the groups are 0–99, 100–199 and 200–249. Each has its own try, so one
    // failed notice does not stop the next.
    const std::size_t end = std::min(userIds.size(), i + kIdsPerNotice);
    const json notice = {{"u", std::vector<std::string>(userIds.begin() + std::ptrdiff_t(i),
                                                        userIds.begin() + std::ptrdiff_t(end))},
                         {"e", event}};
    try {
      db_.read([&](store::Connection& c) {
        c.query("SELECT pg_notify($1, $2)", {std::string(kChannel), notice.dump()});
      });
    } catch (const std::exception& e) {
      // The change itself is stored; the devices find it at their next check.
      std::cerr << "quillet-server: change notice not sent: " << e.what() << "\n";
    }
  }
}

void EventHub::received(const std::string& payload) {
  // With exceptions off, bad JSON gives a discarded value, which is not an object and is dropped
  // below. The "u" and "e" names must match those publish writes.
  const json notice = json::parse(payload, nullptr, false);
  if (!notice.is_object() || !notice.contains("u") || !notice["u"].is_array() ||
      !notice.contains("e") || !notice["e"].is_object())
    return;
  std::vector<std::string> ids;
  for (const auto& u : notice["u"])
    if (u.is_string()) ids.push_back(u.get<std::string>());
  deliver(ids, frame(notice["e"]));
}

void EventHub::deliver(const std::vector<std::string>& userIds, const std::string& text) {
  // Strong pointers are gathered under the lock and used after it, so a slow stream does not hold
  // up attach or other deliveries, and none is destroyed while being sent to.
  std::vector<std::shared_ptr<http::EventSink>> out;
  {
    std::lock_guard g(mu_);
    for (const auto& id : userIds) {
      auto it = sinks_.find(id);
      if (it == sinks_.end()) continue;
      for (auto& e : it->second)
        if (auto s = e.sink.lock()) out.push_back(std::move(s));
    }
  }
  for (auto& s : out) s->send(text);
}

void EventHub::deliverToAll(const std::string& text) {
  std::vector<std::shared_ptr<http::EventSink>> out;
  {
    std::lock_guard g(mu_);
    for (auto& [id, list] : sinks_)
      for (auto& e : list)
        if (auto s = e.sink.lock()) out.push_back(std::move(s));
  }
  for (auto& s : out) s->send(text);
}

bool EventHub::full(const std::string& userId) {
  std::lock_guard g(mu_);
  auto it = sinks_.find(userId);
  if (it == sinks_.end()) return false;
  auto& list = it->second;
  std::erase_if(list, [](const auto& w) { return w.expired(); });
  // A perAccount_ of 0 means no limit.
  return perAccount_ && list.size() >= perAccount_;
}

void EventHub::attach(const std::string& userId, const std::string& tokenHash,
                      std::shared_ptr<http::EventSink> sink) {
  std::lock_guard g(mu_);
  auto& list = sinks_[userId];
  std::erase_if(list, [](const auto& w) { return w.expired(); });
  list.push_back({sink, tokenHash});
  // Accounts whose devices all went are forgotten now and then, not on every attach.
  if (sinks_.size() > 64 && ++sweep_ % 256 == 0) {
    for (auto it = sinks_.begin(); it != sinks_.end();) {
      std::erase_if(it->second, [](const auto& w) { return w.expired(); });
      it = it->second.empty() ? sinks_.erase(it) : std::next(it);
    }
  }
}

std::size_t EventHub::openStreams() {
  std::lock_guard g(mu_);
  std::size_t n = 0;
  for (auto& [id, list] : sinks_)
    for (auto& e : list) n += !e.expired();
  return n;
}

void EventHub::closeRevoked(const std::function<bool(const std::string&)>& valid) {
  // Collected first because `valid` and close run without the lock; a slow login check would
  // otherwise block all deliveries.
  std::vector<std::pair<std::string, std::shared_ptr<http::EventSink>>> open;
  {
    std::lock_guard g(mu_);
    for (auto& [id, list] : sinks_)
      for (auto& e : list)
        if (auto s = e.sink.lock()) open.emplace_back(e.tokenHash, std::move(s));
  }
  std::unordered_map<std::string, bool> answers;
  for (auto& [hash, sink] : open) {
    // Streams opened with the same login share one answer, so `valid` is asked once per hash in
    // each run.
    auto [it, fresh] = answers.try_emplace(hash, false);
    if (fresh) it->second = valid(hash);
    if (!it->second) sink->close();
  }
}

}  // namespace quillet::server::api
