#pragma once
// Downloads over HTTPS: what the host fetches for the page (plugin packages). The Linux
// adapter (platform/linux/curl_https.cpp) uses libcurl.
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
