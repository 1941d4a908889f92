/*
 * Decides which links may be opened, which folder a path leads to and whether two URIs share an
 * origin. Link and folder checks trim their input first, so blank text counts as empty. Origins
 * are parsed by GLib and compared part by part.
 */
#include "platform/links.h"

#include "base/text.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include <glib.h>

namespace quillet::platform {

namespace {

struct Origin {
  std::string scheme, host;
  int port = -1;
  bool ok = false;
};

Origin origin_of(std::string_view uri) {
  Origin o;
  std::string text(uri);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  // Leaves ok false, so two URIs that both fail to parse still do not count as the same origin.
  if (!parsed) return o;
  o.scheme = g_uri_get_scheme(parsed) ? g_uri_get_scheme(parsed) : "";
  o.host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  // GLib reports -1 when no port is written, so a URI without a port differs from one that spells
  // out ":443".
  o.port = g_uri_get_port(parsed);
  o.ok = true;
  g_uri_unref(parsed);
  std::transform(o.scheme.begin(), o.scheme.end(), o.scheme.begin(), ::tolower);
  std::transform(o.host.begin(), o.host.end(), o.host.begin(), ::tolower);
  return o;
}

}  // namespace

std::string trim_text(std::string_view text) { return base::trim(text); }

std::string browser_launch_error(const platform::LaunchError& error) {
  return "无法唤起默认浏览器 (code=" + std::to_string(error.code) + "): " + error.message;
}

std::expected<std::string, std::string> checked_external_url(std::string_view raw) {
  std::string url = trim_text(raw);
  if (url.empty()) return std::unexpected(std::string("目标网址为空"));
  // The lowered copy serves only the prefix test: "MAILTO:X" passes and is returned with its
  // capitals.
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
  // The error_code overloads do not throw; if exists() fails it yields false and the path itself
  // is returned. For an existing file "/a/b.txt" the result is "/a".
  if (fs::exists(p, ec) && !fs::is_directory(p, ec) && p.has_parent_path() && p.parent_path() != p)
    return p.parent_path();
  return p;
}

bool same_origin(std::string_view a, std::string_view b) {
  Origin x = origin_of(a), y = origin_of(b);
  return x.ok && y.ok && x.scheme == y.scheme && x.host == y.host && x.port == y.port;
}

}  // namespace quillet::platform
