#pragma once
// The sync server's application: the route table over the storage, the clock and the settings.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

#include "api/events.hpp"
#include "api/router.hpp"
#include "http/message.hpp"
#include "store/database.hpp"
#include "util/address.hpp"
#include "util/clock.hpp"
#include "util/password.hpp"

namespace quillet::server::api {

struct AppConfig {
  bool registrationOpen = true;
  std::string publicBase;                 // e.g. https://sync.example.org (no trailing slash)
  std::filesystem::path pluginCentreDir;  // empty: not served
  password::Params argon2;
  int authPerMinute = 30;  // login/registration attempts per client address; 0 = off
  bool backoff = true;     // growing delays after failed password checks
  std::vector<address::Range> trustedProxies;  // peers whose X-Forwarded-For is believed
  std::size_t streamsPerAccount = 20;          // live-sync streams one account may hold open
};

// Fixed-window counters. Kept per process on purpose: a limit per instance is enough to slow down
// guessing, and sharing them would need a round trip to the database on every attempt.
class RateLimiter {
 public:
  // Counts one event under `key`; false when the window already holds `limit` events.
  bool hit(const std::string& key, int limit, std::int64_t windowSeconds, std::int64_t now);
  bool blocked(const std::string& key, int limit, std::int64_t now);
  void clear(const std::string& key);

 private:
  struct Window {
    std::int64_t start = 0, end = 0;
    int count = 0;
  };
  std::mutex mu_;
  std::unordered_map<std::string, Window> windows_;
  std::int64_t lastSweep_ = 0;
};

// Growing delays after failed password checks. Under each key the first `free` failures cost
// nothing and each further one doubles the wait (1 s, 2 s, 4 s ...) up to `cap`: guessing slows
// down quickly, yet nobody can lock an account for long. An attempt is counted when it is
// reserved, before the password is checked, so parallel attempts cannot slip past the count.
class Backoff {
 public:
  struct Rule {
    std::string key;
    int free;
    std::int64_t cap;
  };
  // 0 when the attempt may go ahead (all keys are counted), else the seconds until it may.
  std::int64_t reserve(const std::vector<Rule>& rules, std::int64_t now);
  // A right password: those keys start over.
  void forgive(const std::vector<Rule>& rules);
  // A right password under a key that keeps counting (an address many people share): the
  // attempt reserved for it no longer counts.
  void refund(const Rule& rule);

 private:
  struct Entry {
    int failures = 0;
    std::int64_t notBefore = 0, last = 0;
  };
  std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
  std::int64_t lastSweep_ = 0;
};

class App final : public http::Handler {
 public:
  App(AppConfig config, store::Database& db, const Clock& clock);

  http::Admission admit(std::string_view method, std::string_view target,
                        std::string_view authorization) override;
  http::Response handle(const http::Request& request) override;
  http::Response failure(int status, std::string_view message) const override;

  // Deletes expired shares and tokens; run hourly.
  void purge();
  // Ends the live-sync streams whose login was revoked or has expired; run every minute.
  void closeRevokedStreams();

  const AppConfig& config() const { return config_; }
  void setPublicBase(std::string base) { config_.publicBase = std::move(base); }  // before serving
  store::Database& db() { return db_; }
  const Clock& clock() const { return clock_; }
  RateLimiter& limiter() { return limiter_; }
  Backoff& backoff() { return backoff_; }
  EventHub& events() { return events_; }
  // The client's address, taken from X-Forwarded-For only when a trusted proxy sent it.
  std::string clientAddress(const http::Request& req) const {
    return address::client(req.remoteAddress, req.forwardedFor, config_.trustedProxies);
  }

 private:
  http::Response handleApi(const http::Request& req, std::string_view path, std::string_view query);
  http::Response handlePage(const http::Request& req, std::string_view path);
  // `disabled`: the token is valid but its account has been disabled by the administrator.
  std::optional<User> authenticate(std::string_view authorization, bool& expired, bool& disabled);
  // The refusal for a route that needs a login: 401, told apart by whether a token was sent, or
  // 403 with the reason for the token of a disabled account.
  [[noreturn]] static void refuseLogin(std::string_view authorization, bool disabled);

  AppConfig config_;
  store::Database& db_;
  const Clock& clock_;
  Router router_;
  RateLimiter limiter_;
  Backoff backoff_;
  EventHub events_;
};

// Shared helpers for the area files.
std::string newId();  // 16 random bytes, base64url
std::string issueToken(store::Connection& c, const std::string& userId, std::int64_t now);
inline constexpr std::int64_t kTokenLifetime = 30LL * 86400;

}  // namespace quillet::server::api
