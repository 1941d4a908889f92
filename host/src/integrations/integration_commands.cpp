// Commands of the desktop integrations: one-time codes, the extension bridge, auto-type and
// the global shortcut.
#include <cmath>
#include <limits>

#include "integrations/autotype.h"
#include "integrations/bridge_pairing.h"
#include "integrations/bridge_server.h"
#include "store/paths.h"
#include "commands/handlers.h"
#include "integrations/shortcut.h"
#include "integrations/totp.h"

namespace quillet {

namespace {
// The pairing records live in the data directory, resolved on the main thread like every
// other stored file; the bridge's threads only see them in memory.
void load_pairings() {
  if (bridge::pairing::loaded()) return;
  bridge::pairing::ensure_loaded(store::data_dir() / bridge::pairing::kFileName);
}
}  // namespace

// The answer is the text that shortcut::set now has registered, so blank input switches the
// shortcut off and yields an empty string.
CommandResult cmd_set_quick_search_shortcut(const Args& args) {
  auto result = shortcut::set(args.req_text("accelerator"));
  if (!result) return std::unexpected(result.error());
  return json(*result);
}

// An undecodable secret and a clock before 1970 end in the same error text, because totp::code_now
// reports both as nullopt.
CommandResult cmd_generate_totp(const Args& args) {
  auto code = totp::code_now(args.req_text("secret"));
  if (!code) return std::unexpected(std::string("无效的 TOTP 密钥"));
  return json(*code);
}

CommandResult cmd_get_extension_bridge_status(const Args&) {
  load_pairings();
  const bridge::ExtensionStatus s = bridge::extension_status();
  return json{{"extension_online", s.online},
              {"ext_version", s.version},
              {"extensionOnline", s.online},
              {"extVersion", s.version}};
}

CommandResult cmd_dispatch_extension_handoff(const Args& args) {
  // Absent texts become empty strings, but the two flags stay optional so that queue_handoff can
  // tell an absent flag from an explicit false and apply its own default.
  bridge::HandoffRequest request{
      args.text("url").value_or(""),      args.text("username").value_or(""),
      args.text("password").value_or(""), args.text("totp").value_or(""),
      args.text("mode").value_or(""),     args.boolean("autoSubmit"),
      args.boolean("focusBrowser")};
  auto focus = bridge::queue_handoff(request);
  if (!focus) return std::unexpected(focus.error());
  if (*focus) autotype::activate_target_window();
  return json(true);
}

CommandResult cmd_poll_extension_requests(const Args&) {
  load_pairings();
  return json{{"pairingRequests", json(bridge::pairing::pending_requests(bridge::now_ms()))},
              {"questions", json(bridge::take_page_questions())}};
}

CommandResult cmd_answer_extension_pairing(const Args& args) {
  load_pairings();
  auto r = bridge::pairing::answer(args.req_text("id"), args.boolean("accept").value_or(false),
                                   bridge::now_ms());
  if (!r) return std::unexpected(r.error());
  return json(*r);
}

CommandResult cmd_answer_extension_question(const Args& args) {
  const json* answer = args.object("answer");
  return json(bridge::answer_page_question(args.req_text("id"),
                                           answer ? nlohmann::json(*answer) : nlohmann::json()));
}

CommandResult cmd_list_extension_pairings(const Args&) {
  load_pairings();
  (void)bridge::pairing::save_if_changed();  // last-contact times; a failed write is retried
  return json(bridge::pairing::list());
}

CommandResult cmd_remove_extension_pairing(const Args& args) {
  load_pairings();
  auto r = bridge::pairing::remove(args.req_text("id"));
  if (!r) return std::unexpected(r.error());
  return json(*r);
}

CommandResult cmd_get_extension_fill_report(const Args&) {
  const bridge::FillReport r = bridge::fill_report();
  return json{{"id", r.id}, {"result", r.result}, {"pending", r.pending}};
}

CommandResult cmd_autotype_credentials(const Args& args) {
  autotype::Request request;
  request.url = args.text("url").value_or("");
  request.username = args.text("username").value_or("");
  request.password = args.text("password").value_or("");
  request.sequence = args.text("sequence").value_or("switch_full");
  request.skip_open = args.boolean("skipOpen").value_or(false);
  if (auto delay = args.number("delayMs")) {
    // An unsigned integer: anything else is a wrong type, as the command bridge would say.
    if (!std::isfinite(*delay) || *delay < 0 || std::floor(*delay) != *delay)
      return std::unexpected(argument_error("autotype_credentials", "delayMs", false));
    // The largest 64-bit value has no exact double and rounds up to 2^64, so this comparison
    // catches exactly the numbers whose cast would overflow: 1e20 is clamped to the maximum, 250
    // passes unchanged.
    request.delay_ms = *delay >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                        : static_cast<std::uint64_t>(*delay);
  }
  auto started = autotype::start(request);
  if (!started) return std::unexpected(started.error());
  return json(nullptr);
}

}  // namespace quillet
