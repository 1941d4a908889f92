/*
 * Answers the web view's requests for the app's own scheme and decides what each served document
 * may do. A request goes to serve(), which splits the URI, finds a body (a built-in asset or the
 * empty connection frame), optionally marks it for tests, and finishes with headers whose
 * Content-Security-Policy depends on the kind of document. The policy builders share one scan that
 * hashes inline scripts, so a policy has to be built from the same script text that is sent. The
 * test flag is shared state read while serving, so it has to be set before the page is loaded.
 */
#include "shell/asset_scheme.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "base/crypto.h"
#include "commands/server_origins.h"
#include "config/embedded.h"
#include "config/settings.h"

namespace quillet::shell {

// The extension is whatever follows the last dot, lower-cased first, so "/logo.PNG" gives
// image/png. A path without a dot has an empty extension and falls through to
// application/octet-stream.
std::string mime_type_for(std::string_view path) {
  auto dot = path.rfind('.');
  std::string ext = dot == std::string_view::npos ? "" : std::string(path.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
  if (ext == "html" || ext == "htm") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "json") return "application/json";
  if (ext == "ico") return "image/x-icon";
  if (ext == "wasm") return "application/wasm";
  return "application/octet-stream";
}

namespace {

// The SHA-256 sources of the document's inline scripts (those without src=).
std::string inline_script_hashes(std::string_view html) {
  // Each hash is written with a leading space, so callers append the result straight after an
  // existing source. With no inline scripts it is empty and the directive stays well formed.
  std::string out;
  for (std::size_t pos = 0;;) {
    const std::size_t open = html.find("<script", pos);
    if (open == std::string_view::npos) break;
    const std::size_t tag_end = html.find('>', open);
    // A tag or script that never ends stops the scan, keeping the hashes found so far.
    const std::size_t close = tag_end == std::string_view::npos ? std::string_view::npos
                                                                : html.find("</script>", tag_end);
    if (close == std::string_view::npos) break;
    const std::string_view attrs = html.substr(open + 7, tag_end - open - 7);
    const std::string_view body = html.substr(tag_end + 1, close - tag_end - 1);
    // The hash covers the exact text between the tags, white space included, because the browser
    // hashes the same characters. Trimming the body here would block the script.
    if (attrs.find("src=") == std::string_view::npos && !body.empty())
      out += " 'sha256-" + base::base64_encode(base::sha256(body)) + "'";
    pos = close + 9;
  }
  return out;
}

}  // namespace

std::string content_security_policy(std::string_view html,
                                    const std::vector<std::string>& services) {
  // No text is ever evaluated in the page: tools and their runtimes run in sandboxed frames of
  // their own (tool-frame.html), under that document's policy.
  const std::string script_src = "'self' quillet://app" + inline_script_hashes(html);
  // A sync server the user types in at run time is not among the services: the page reaches it
  // through that server's connection frame (connect.html), never with its own fetch().
  std::string connect_src = "'self' quillet://app";
  for (const auto& origin : services) connect_src += " " + origin;
  return "default-src 'self' quillet://app; script-src " + script_src +
         "; style-src 'self' quillet://app 'unsafe-inline'; img-src 'self' quillet://app data: "
         "blob:; font-src 'self' quillet://app data:; media-src 'self' quillet://app data: blob:; "
         "connect-src " +
         connect_src +
         "; object-src 'none'; frame-src quillet://app; child-src quillet://app; "
         "worker-src 'none'; base-uri 'none'; form-action 'none'";
}

std::string connect_frame_document() {
  return "<!doctype html><meta charset=\"utf-8\"><title>connect</title>";
}

std::string connect_frame_security_policy(std::string_view origin) {
  // The origin goes into the policy verbatim, where a space or semicolon would start another
  // source or directive. It must therefore be a checked origin, as serve() ensures before calling
  // this.
  return "default-src 'none'; connect-src " + std::string(origin) +
         "; script-src 'none'; object-src 'none'; frame-src 'none'; worker-src 'none'; "
         "base-uri 'none'; form-action 'none'";
}

// No space follows "script-src" here because the hash list brings its own. Without inline scripts
// the directive becomes "script-src blob:".
std::string tool_frame_security_policy(std::string_view html) {
  // `sandbox` keeps the document in an opaque origin even if it is ever opened outside the
  // page's sandboxed frame.
  return "sandbox allow-scripts; default-src 'none'; script-src" + inline_script_hashes(html) +
         " blob:; style-src 'unsafe-inline'; img-src data: blob:; media-src data: blob:; font-src "
         "data:; connect-src 'none'; worker-src 'none'; frame-src 'none'; object-src 'none'; "
         "form-action 'none'; base-uri 'none'";
}

namespace {
bool test_surface = false;
}  // namespace

// The null test comes before the string_view is built, since building one from a null pointer is
// undefined.
bool test_surface_requested(bool automation, const char* env_value) {
  return automation && env_value && std::string_view(env_value) == "1";
}

void set_test_surface(bool on) { test_surface = on; }

std::string mark_test_surface(std::string html) {
  // The first <html> tag (case-insensitive), not one inside a comment before it.
  for (std::size_t pos = 0; (pos = html.find('<', pos)) != std::string::npos; ++pos) {
    if (html.compare(pos, 4, "<!--") == 0) {
      const std::size_t end = html.find("-->", pos + 4);
      if (end == std::string::npos) return html;
      // Stops on the final '>' of the comment; the loop's own increment then moves past it.
      pos = end + 2;
      continue;
    }
    // Five characters cover the tag name and the one after it, so "<html>" and "<html lang" match
    // but "<htmlx" does not. A size of 4 means the text ends right after the name.
    std::string tag = html.substr(pos + 1, 5);
    std::transform(tag.begin(), tag.end(), tag.begin(), ::tolower);
    if (tag.starts_with("html") &&
        (tag.size() == 4 || tag[4] == '>' || std::isspace(static_cast<unsigned char>(tag[4])))) {
      // Offset 5 is just behind "<html", so "<html lang=..." becomes "<html
      // data-quillet-test-surface lang=...".
      html.insert(pos + 5, " data-quillet-test-surface");
      return html;
    }
  }
  return html;
}

namespace {

void fail(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  std::string host = parsed && g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  std::string path = parsed ? g_uri_get_path(parsed) : "";
  std::string query = parsed && g_uri_get_query(parsed) ? g_uri_get_query(parsed) : "";
  // The getters return pointers owned by the parsed URI, so the strings are copied out before it
  // is released.
  if (parsed) g_uri_unref(parsed);
  std::optional<std::string> body;
  std::string connect_origin;
  if (host == "app" && path == kConnectFramePath) {
    // ?origin=<the server's origin, percent-encoded>, admitted by the host beforehand.
    if (query.starts_with("origin=")) {
      char* decoded = g_uri_unescape_string(query.c_str() + 7, nullptr);
      if (decoded) {
        auto origin = web_origin(decoded);
        // Requiring the normalised origin to equal the input refuses any other spelling, such as
        // one with a path attached. An undecodable, unequal or unadmitted value leaves
        // connect_origin empty, which ends in "not found".
        if (origin && *origin == decoded && server_origin_admitted(*origin))
          connect_origin = *origin;
        g_free(decoded);
      }
    }
    if (connect_origin.empty()) return fail(request, "not found");
    body = connect_frame_document();
  } else if (host == "app") {
    body = asset(path);
  }
  // Reached with no body for a host other than "app" or a path that has no asset.
  if (!body) return fail(request, "not found");
  if (test_surface && path == "/index.html") body = mark_test_surface(std::move(*body));

  std::string mime = mime_type_for(path);
  gsize size = body->size();
  // The bytes are copied because body dies when this function returns, while the web view may read
  // the stream later.
  GBytes* bytes = g_bytes_new_take(g_memdup2(body->data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  std::string content_type =
      mime.starts_with("text/") || mime.ends_with("+xml") || mime.ends_with("json")
          ? mime + "; charset=utf-8"
          : mime;
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(size).c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // The two frame documents are also text/html, so they are tested before the general case;
  // otherwise they would get the page's wider policy. This policy is rebuilt per request because
  // the origin varies.
  if (!connect_origin.empty()) {
    const std::string policy = connect_frame_security_policy(connect_origin);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  } else if (path == kToolFramePath) {
    static const std::string policy = tool_frame_security_policy(*body);  // one document, fixed
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  } else if (mime == "text/html") {
    // Built on first use and kept until the process ends, so later changes to the configured
    // services do not reach the header. The test mark does not alter the hashes, as it touches
    // only the <html> tag.
    static const std::string policy =
        content_security_policy(*body, configured_service_origins());  // one page, fixed
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context) {
  std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace quillet::shell
