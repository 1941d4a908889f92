#pragma once
// HTTPS: what the host fetches for the page (plugin packages), with libcurl
// (platform/linux/curl_https.cpp), and the check of a server's certificate that names why the
// page could not reach it, with GIO (platform/linux/tls_check.cpp).
#include <cstddef>
#include <expected>
#include <string>

namespace quillet::platform {

struct FetchFailure {
  enum Kind {
    Setup,     // the download could not be started at all
    TooLarge,  // the body passed max_bytes
    Failed,    // HTTP error status, refused protocol, TLS, time-out, network
  } kind = Failed;
  std::string what;    // "HTTP 404", "curl error 60"
  std::string detail;  // the library's own words
};

// GET `url`: HTTPS only (redirects too, at most 10), an HTTP error status is a failure, 30 s
// limit, at most `max_bytes` of body. Certificates are always checked; QUILLET_CA_FILE adds
// one trusted CA (local stand-ins in tests) to the system's.
std::expected<std::string, FetchFailure> https_get(const std::string& url,
                                                   const std::string& user_agent,
                                                   std::size_t max_bytes);

}  // namespace quillet::platform

namespace quillet::platform {

// What a TLS handshake with a server says of its certificate, judged as the web view judges it
// (the system's trusted CAs) and then, when QUILLET_CA_FILE is set, against that CA too. Nothing
// is sent after the handshake.
struct CertificateCheck {
  enum Outcome {
    Trusted,           // the system trusts it: the web view's own requests succeed
    TrustedByExtraCa,  // valid, issued under QUILLET_CA_FILE's CA; `certificate_pem` holds it
    Untrusted,         // no trusted CA issued it (self-signed, private CA)
    Expired,
    NotYetValid,
    WrongName,  // issued for another host name or address
    Revoked,
    Invalid,      // another certificate fault (insecure algorithm, broken chain)
    NotTls,       // the handshake failed before any certificate (plain HTTP, TLS versions)
    Unreachable,  // no connection
  } outcome = Unreachable;
  std::string certificate_pem;
  std::string detail;  // the library's own words
};

// Connects to host:port (`host` without IPv6 brackets), at most `timeout_seconds` per step; the
// main loop keeps running meanwhile.
CertificateCheck check_server_certificate(const std::string& host, int port, int timeout_seconds);

}  // namespace quillet::platform
