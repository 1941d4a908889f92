/*
 * Downloads one URL into memory with libcurl. https_get configures a fresh handle, points it at a
 * Sink on its own stack and blocks until the transfer ends, while curl passes received data to
 * collect, which enforces the size limit. The result code then decides between the body, TooLarge
 * and Failed.
 */
#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/atomic_file.h"
#include "base/text.h"
#include "platform/https.h"

namespace quillet::platform {
namespace {

struct Sink {
  std::string body;
  std::size_t limit;
};

size_t collect(char* data, size_t size, size_t n, void* out) {
  auto* sink = static_cast<Sink*>(out);
  // Dividing the remaining room avoids overflow in size * n. With limit 10, 4 bytes held and size
  // 1, n = 7 gives 6 / 7 = 0 and is refused, while n = 6 gives 1 and fits. The body never exceeds
  // the limit, so the subtraction cannot wrap.
  if (n != 0 && size > (sink->limit - sink->body.size()) / n) return 0;  // curl aborts the transfer
  sink->body.append(data, size * n);
  return size * n;
}

// The system's CA bundle plus the CA named by QUILLET_CA_FILE: the extra CA is added to the
// trusted set, verification stays on.
std::string trust_bundle(CURL* h, const char* extra) {
  std::string bundle;
  char* system_ca = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CAINFO, &system_ca) == CURLE_OK && system_ca)
    if (auto b = base::read_file(system_ca)) bundle = std::move(*b);
  if (auto b = base::read_file(extra)) bundle += "\n" + *b;
  return bundle;
}

}  // namespace

std::expected<std::string, FetchFailure> https_get(const std::string& url,
                                                   const std::string& user_agent,
                                                   std::size_t max_bytes) {
  static std::once_flag init;
  // Global set-up must run once before handles are made, even when several threads make the first
  // call together.
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected(FetchFailure{FetchFailure::Setup, "", "curl_easy_init failed"});
  Sink sink{{}, max_bytes};
  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
  if (const char* ca = std::getenv("QUILLET_CA_FILE"); ca && ca[0]) {
    std::string bundle = trust_bundle(h, ca);
    // The blob takes the place of the CA file, which is why the bundle includes the system's CAs.
    // CURL_BLOB_COPY is needed because the bundle is destroyed before the transfer starts.
    curl_blob blob{bundle.data(), bundle.size(), CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
  // Refuses early when the server announces its size; collect catches bodies of unannounced
  // length.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
  CURLcode rc = curl_easy_perform(h);
  // A refusal by collect surfaces as CURLE_WRITE_ERROR, so both codes mean the limit was passed.
  if (rc == CURLE_WRITE_ERROR || rc == CURLE_FILESIZE_EXCEEDED)
    return std::unexpected(FetchFailure{FetchFailure::TooLarge, "", ""});
  if (rc != CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    std::string what = rc == CURLE_HTTP_RETURNED_ERROR && status >= 400
                           ? "HTTP " + std::to_string(status)
                           : "curl error " + std::to_string(static_cast<int>(rc));
    return std::unexpected(
        FetchFailure{FetchFailure::Failed, what,
                     base::trim_ascii_whitespace(errbuf[0] ? errbuf : curl_easy_strerror(rc))});
  }
  return std::move(sink.body);
}

}  // namespace quillet::platform
