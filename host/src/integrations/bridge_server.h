#pragma once
// Loopback HTTP bridge for the browser extension: the extension polls for queued hand-offs
// (address, user name, password, one-time code), acknowledges what it took, and learns
// until when it must keep its own fill prompt hidden.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillet::bridge {

inline constexpr std::uint16_t kPort = 37892;
inline constexpr std::size_t kQueueLimit = 16;
inline constexpr std::uint64_t kHandoffLifetimeMs = 60000;
inline constexpr std::uint64_t kOnlineWindowMs = 8000;

struct HandoffRequest {
  std::string url, username, password, totp, mode;
  std::optional<bool> auto_submit, focus_browser;
};

struct ExtensionStatus {
  bool online = false;
  std::string version;
};

// Queues a hand-off; the answer says whether the caller should bring the browser forward.
// Fails only when the state lock is unusable.
std::expected<bool, std::string> queue_handoff(const HandoffRequest& request);
ExtensionStatus extension_status();
// Never lowers the deadline. False when the state lock is unusable.
bool raise_suppression_deadline(std::uint64_t until_ms);
std::uint64_t suppression_deadline();  // as stored, 0 when unusable

// Host part of an address: scheme, path, query, fragment, user info and port removed,
// lower case, one leading "www." dropped; IPv6 literals keep their brackets.
std::string normalise_host(std::string_view address);
// "scheme://host:port" of an address: scheme lower-cased, host as normalise_host gives it,
// the port explicit (80 and 443 for http and https without one); empty when the address has
// no scheme or host, or an unreadable port.
std::string web_origin(std::string_view address);
// The secret of an otpauth URI, a finished code, or a bare secret turned into the current code.
std::string one_time_code(std::string_view totp_text);
std::string program_version();

// Questions of a paired extension for the page ({id, kind: "logins" | "credentials", url,
// origin, itemId}), each handed out once; the page answers each with answer_page_question.
nlohmann::json take_page_questions();
bool answer_page_question(const std::string& id, const nlohmann::json& answer);

// The newest "fill the tab in front" hand-off: its id, what the extension reported ("filled",
// "no_tab", "other_site", "no_form", "tab_closed", "expired"; empty while it has said
// nothing) and whether it is still queued.
struct FillReport {
  std::string id, result;
  bool pending = false;
};
FillReport fill_report();

// Wall clock in ms since the epoch (0 before 1970): the process clock of quillet_base.
std::uint64_t now_ms();
void reset_state_for_testing();
void poison_state_for_testing();

// Listening socket on 127.0.0.1:port (0 picks a free port), backlog 128; nullopt when
// binding fails.
std::optional<int> bind_listener(std::uint16_t port);
std::uint16_t bound_port(int listener);
// Accepts for ever, one short-lived thread per connection.
[[noreturn]] void serve_forever(int listener);

}  // namespace quillet::bridge
