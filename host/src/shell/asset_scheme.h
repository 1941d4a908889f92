#pragma once
// The page's own origin: quillet://app/<asset>, served from the compiled-in table.
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

namespace quillet::shell {

inline constexpr std::string_view kScheme = "quillet";
inline constexpr std::string_view kStartPage = "quillet://app/index.html";

// Standard MIME type for a served path, by its extension.
std::string mime_type_for(std::string_view path);

inline constexpr std::string_view kToolFramePath = "/tool-frame.html";
inline constexpr std::string_view kConnectFramePath = "/connect.html";

// The Content-Security-Policy served with the page `html`: scripts only from the app's origin
// or, for the document's own inline scripts, by their SHA-256, and never evaluated text; no
// plugins, workers or <base>; frames only from the app's origin (the tools' sandbox and the
// connection frames); connections only to the app's origin and `services` (the configured
// sync server, plugin centre, breach service, update feed and statistics endpoint).
std::string content_security_policy(std::string_view html,
                                    const std::vector<std::string>& services);

// The connection frame for one sync server: an empty document of the app's origin, no script
// of its own, whose fetch() the page uses to reach `origin` and nothing else.
std::string connect_frame_document();
std::string connect_frame_security_policy(std::string_view origin);

// The policy of the tools' sandbox document `html`: an opaque origin, its inline script by
// hash and blob scripts (the tool's code), no connection, no eval, no frames, no forms.
std::string tool_frame_security_policy(std::string_view html);

// Whether the page is served with its test surface: only under automation (--automation) with
// QUILLET_TEST_SURFACE=1, which only the end-to-end harness sets. A user's page never is.
bool test_surface_requested(bool automation, const char* env_value);
void set_test_surface(bool on);

// The document `html` marked for the test harness (data-quillet-test-surface on <html>): such a
// page also publishes, besides its public surface, the functions and vault state the end-to-end
// tests and benchmarks drive it through.
std::string mark_test_surface(std::string html);

// Registers the scheme on `context` as secure (WebCrypto works) and CORS-enabled.
void register_asset_scheme(WebKitWebContext* context);

}  // namespace quillet::shell
