/*
 * Checks the certificate of an https server for the page and puts the result into words for the
 * user. The command splits the typed address into host and port, hands both to the platform check,
 * and turns the outcome into a short reason word. That word goes to the page and also selects the
 * sentence from certificate_problem_text, so the words in both places must stay the same.
 */
#include <fmt/format.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "commands/handlers.h"
#include "commands/server_origins.h"
#include "platform/desktop.h"
#include "platform/https.h"

namespace quillet {

namespace {

constexpr int kCheckTimeoutSeconds = 10;

}  // namespace

std::optional<ServerAddress> https_server_address(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  // The loop below indexes `url` up to the length of the scheme, so shorter text has to leave
  // here.
  if (url.size() < scheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return std::nullopt;
  std::string_view rest = url.substr(scheme.size());
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // With user info let through, the text before '@' would be read as the host or the port.
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  ServerAddress out;
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // The brackets are dropped here, whereas web_origin keeps them because they belong to an
    // origin.
    out.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return std::nullopt;
    if (!after.empty()) port = after.substr(1);
  } else {
    const std::size_t colon = authority.find(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (out.host.empty()) return std::nullopt;
  // Only printable ASCII passes, so an international name has to arrive in its ASCII (punycode)
  // form.
  for (unsigned char c : out.host)
    if (c <= ' ' || c >= 0x7f) return std::nullopt;
  for (auto& c : out.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!port.empty()) {
    const auto n = port_number(port);
    if (!n) return std::nullopt;
    out.port = *n;
  }
  return out;
}

std::string certificate_problem_text(std::string_view reason, std::string_view host) {
  if (reason == "untrusted")
    return "服务器证书不受信任（自签名或由私有 CA 签发）；自建服务器请用 QUILLET_CA_FILE "
           "指定签发它的 CA 证书";
  if (reason == "expired") return "服务器证书已过期";
  if (reason == "not_yet_valid") return "服务器证书尚未生效（请检查本机时间）";
  if (reason == "wrong_name")
    return fmt::format("服务器证书与地址不符：证书不是签发给 {} 的", host);
  if (reason == "revoked") return "服务器证书已被吊销";
  if (reason == "invalid") return "服务器证书无效";
  // This also covers "trusted", "not_tls" and "unreachable", which are not certificate faults.
  return "";
}

// The page's fetch() says only "network error"; this names the certificate when it is the
// reason, and lets the web view accept a certificate that QUILLET_CA_FILE's CA vouches for.
CommandResult cmd_check_server_certificate(const Args& args) {
  auto address = https_server_address(args.req_text("url"));
  if (!address) return std::unexpected(std::string("仅能检查 https:// 开头的服务器地址"));
  using O = platform::CertificateCheck::Outcome;
  platform::CertificateCheck check =
      platform::check_server_certificate(address->host, address->port, kCheckTimeoutSeconds);
  bool allowed = false;
  std::string reason;
  switch (check.outcome) {
    case O::Trusted:
      reason = "trusted";
      break;
    // This certificate passed only through the additional CA, so the desktop is asked to accept it
    // for this host; `allowed` carries its answer. For plain Trusted nothing needs admitting and
    // `allowed` stays false.
    case O::TrustedByExtraCa:
      reason = "trusted";
      allowed = platform::desktop().allow_server_certificate(address->host, check.certificate_pem);
      break;
    case O::Untrusted:
      reason = "untrusted";
      break;
    case O::Expired:
      reason = "expired";
      break;
    case O::NotYetValid:
      reason = "not_yet_valid";
      break;
    case O::WrongName:
      reason = "wrong_name";
      break;
    case O::Revoked:
      reason = "revoked";
      break;
    case O::Invalid:
      reason = "invalid";
      break;
    case O::NotTls:
      reason = "not_tls";
      break;
    case O::Unreachable:
      reason = "unreachable";
      break;
  }
  // A bad certificate or an unreachable server is still a successful answer with a reason; only an
  // address that cannot be parsed makes the command fail.
  json out = json::object();
  out["reason"] = reason;
  out["allowed"] = allowed;
  out["message"] = certificate_problem_text(reason, address->host);
  out["detail"] = check.detail;
  return out;
}

}  // namespace quillet
