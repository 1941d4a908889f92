/*
 * Vets text before it is used as a link or a folder to open, and compares the origins of two
 * addresses. Links and folder paths both pass through trim_text first, so blank input is
 * recognised even when it consists of wide Unicode spaces. The origin check works separately on
 * parsed URIs and treats anything unparsable as foreign.
 */
#include "shell/links.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include <glib.h>

namespace quillet::shell {

namespace {

// Length of the white-space character that starts at `i` (0 when none). UTF-8 forms of the
// Unicode White_Space characters outside ASCII.
std::size_t space_at(std::string_view s, std::size_t i) {
  static constexpr std::array<std::string_view, 19> wide = {
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
      "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
      "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  for (auto w : wide)
    if (s.substr(i, w.size()) == w) return w.size();
  return 0;
}

// Tries the encoded lengths 1 to 3 backwards from `end` and accepts one only if the character
// fills it exactly. For "a" plus E3 80 80 with end 4, lengths 1 and 2 start on continuation bytes
// and fail; length 3 matches.
std::size_t space_ending_at(std::string_view s, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len)
    if (space_at(s, end - len) == len) return len;
  return 0;
}

struct Origin {
  std::string scheme, host;
  // -1 means the URI names no port; ports are compared as written, so an explicit 443 differs from
  // an omitted one.
  int port = -1;
  bool ok = false;
};

Origin origin_of(std::string_view uri) {
  Origin o;
  std::string text(uri);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  // Leaves `ok` false, so text that is not an absolute URI matches nothing, not even itself.
  if (!parsed) return o;
  o.scheme = g_uri_get_scheme(parsed) ? g_uri_get_scheme(parsed) : "";
  o.host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  o.port = g_uri_get_port(parsed);
  o.ok = true;
  g_uri_unref(parsed);
  std::transform(o.scheme.begin(), o.scheme.end(), o.scheme.begin(), ::tolower);
  std::transform(o.host.begin(), o.host.end(), o.host.begin(), ::tolower);
  return o;
}

}  // namespace

std::string trim_text(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e) {
    std::size_t n = space_at(text, b);
    if (!n) break;
    b += n;
  }
  // Bounded by `b`, so text made only of spaces ends as an empty string.
  while (e > b) {
    std::size_t n = space_ending_at(text.substr(0, e), e);
    if (!n) break;
    e -= n;
  }
  return std::string(text.substr(b, e - b));
}

std::expected<std::string, std::string> checked_external_url(std::string_view raw) {
  std::string url = trim_text(raw);
  if (url.empty()) return std::unexpected(std::string("目标网址为空"));
  std::string lower = url;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::string_view scheme : {"https://", "http://", "mailto:"})
    if (lower.starts_with(scheme)) return url;
  return std::unexpected(std::string("仅支持打开 http / https / mailto 协议链接"));
}

std::filesystem::path folder_to_open(const std::optional<std::string>& path,
                                     const std::function<std::filesystem::path()>& data_dir) {
  namespace fs = std::filesystem;
  std::string trimmed = path ? trim_text(*path) : std::string();
  if (trimmed.empty()) return data_dir();
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(trimmed), ec);
  if (ec) p = fs::path(trimmed);
  // An existing file is replaced by its folder, so /tmp/a.txt gives /tmp. A path that does not
  // exist is returned as it is.
  if (fs::exists(p, ec) && !fs::is_directory(p, ec) && p.has_parent_path() && p.parent_path() != p)
    return p.parent_path();
  return p;
}

bool same_origin(std::string_view a, std::string_view b) {
  Origin x = origin_of(a), y = origin_of(b);
  return x.ok && y.ok && x.scheme == y.scheme && x.host == y.host && x.port == y.port;
}

}  // namespace quillet::shell
