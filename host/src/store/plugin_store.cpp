// Plugin packages and shared runtimes kept in "plugins", and the one download the host makes
// for the page: a text from the official plugin centre over HTTPS.
#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "commands/handlers.h"
#include "config/settings.h"
#include "platform/https.h"
#include "store/fs_util.h"
#include "store/storage.h"

namespace quillet {

using namespace quillet::store;

namespace {

fs::path plugin_dir() { return data_dir() / "plugins"; }

// Trims `raw` and returns it only if it can serve as part of a file name in plugin_dir(). The
// allowed alphabet has no dot or slash, so an id cannot leave that folder: " my-plugin " becomes
// "my-plugin", while "../x" is refused.
std::expected<std::string, std::string> plugin_id(const std::string& raw) {
  std::string id = trim(raw);
  if (id.empty() || id.size() > 64) return std::unexpected(std::string("插件标识长度非法"));
  // A leading underscore is kept for the "_runtime_" files, which share the folder with the
  // packages.
  if (id.front() == '_') return std::unexpected(std::string("插件标识不能以下划线开头"));
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return std::unexpected(std::string("插件标识仅允许小写字母、数字、连字符和下划线"));
  return id;
}

// The centre's base as a prefix ending in "/", so a look-alike host cannot match it.
std::string plugin_center() {
  std::string base = trim(setting("PLUGIN_CENTER"));
  if (base.empty() || base.back() != '/') base += '/';
  return base;
}

// Decodes one code point of UTF-8 at `i`, advancing it. Anything that is not a whole, valid
// sequence (a lone lead byte, a stray continuation byte, an overlong or surrogate form) is
// nullopt: skipping the bytes a lead byte announces would hide control characters behind it.
std::optional<char32_t> next_code_point(std::string_view s, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  const int len = c >= 0xC2 && c <= 0xDF   ? 2
                  : c >= 0xE0 && c <= 0xEF ? 3
                  : c >= 0xF0 && c <= 0xF4 ? 4
                                           : 0;
  if (len == 0 || i + len > s.size()) return std::nullopt;
  char32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < len; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (cc & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i += len;
  return cp;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool url_has_forbidden(std::string_view url) {
  if (url.size() > 512 || url.find("..") != std::string_view::npos) return true;
  for (size_t i = 0; i < url.size();) {
    const auto cp = next_code_point(url, i);
    if (!cp) return true;
    const char32_t c = *cp;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || is_unicode_space(c)) return true;
  }
  return false;
}

// Plugin packages are a few hundred kilobytes; a body past this is not one, and growing it in
// memory without end would let a broken or hostile server exhaust the host.
constexpr std::size_t kMaxDownload = 8u << 20;

}  // namespace

// Returns an array holding each package's text as a string, not as parsed JSON. A folder that does
// not exist yet means no plugins and is not an error.
CommandResult cmd_list_installed_plugins(const Args&) {
  const fs::path dir = plugin_dir();
  json out = json::array();
  if (!is_dir(dir)) return out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::unexpected(fmt::format("读取插件目录失败: {}", ec.message()));
  std::vector<std::string> names;
  const std::string suffix = ".qlplugin.json";
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(fmt::format("读取插件目录失败: {}", ec.message()));
    std::string name = it->path().filename().string();
    // Skips the shared runtimes, whose names start with "_".
    if (!it->is_regular_file(ec) || name.empty() || name.front() == '_') continue;
    // The length test must come first: the subtraction is unsigned and would wrap for a name
    // shorter than the 14-character suffix.
    if (name.size() < suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    names.push_back(name);
  }
  // Directory iteration has no defined order, so sorting gives the page the same list each time.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    auto text = read_text_file(dir / name);
    // An unreadable or blank package is left out, so that it does not hide the others.
    if (!text || is_blank(*text)) continue;
    out.push_back(*text);
  }
  return out;
}

CommandResult cmd_save_installed_plugin(const Args& args) {
  auto id = plugin_id(args.req_text("pluginId"));
  if (!id) return std::unexpected(id.error());
  const std::string body = args.req_text("pluginJson");
  try {
    // Parsed only to check the syntax. What gets written below is the original `body`, so its
    // formatting and key order survive.
    json parsed = json::parse(body);
  } catch (const json::parse_error& e) {
    return std::unexpected(fmt::format("插件包 JSON 格式无效: {}", e.what()));
  }
  const fs::path dir = plugin_dir();
  std::error_code ec;
  if (!create_private_dirs(dir, ec))
    return std::unexpected(
        fmt::format("创建插件目录失败: {}", ec ? ec.message() : "not a directory"));
  const fs::path file = dir / (*id + ".qlplugin.json");
  if (auto w = write_file_atomic(file, body); !w)
    return std::unexpected(fmt::format("写入插件包失败: {}", w.error()));
  return path_text(file);
}

CommandResult cmd_remove_installed_plugin(const Args& args) {
  auto id = plugin_id(args.req_text("pluginId"));
  if (!id) return std::unexpected(id.error());
  const fs::path file = plugin_dir() / (*id + ".qlplugin.json");
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link is still found and removed. A file
  // that is already gone counts as success.
  if (fs::exists(fs::symlink_status(file, ec)) && !fs::remove(file, ec) && ec)
    return std::unexpected(fmt::format("删除插件失败: {}", ec.message()));
  return nullptr;
}

// Answers null when the runtime was never stored, which lets the caller tell that case from a
// failed read.
CommandResult cmd_load_plugin_runtime(const Args& args) {
  auto name = plugin_id(args.req_text("runtimeName"));
  if (!name) return std::unexpected(name.error());
  // The name "x" maps to "_runtime_x.js"; cmd_save_plugin_runtime builds the same path, so the two
  // must change together.
  const fs::path file = plugin_dir() / ("_runtime_" + *name + ".js");
  std::error_code ec;
  if (!fs::exists(file, ec)) return nullptr;
  auto text = read_text_file(file);
  if (!text) return std::unexpected(fmt::format("读取插件运行时失败: {}", text.error()));
  return *text;
}

CommandResult cmd_save_plugin_runtime(const Args& args) {
  auto name = plugin_id(args.req_text("runtimeName"));
  if (!name) return std::unexpected(name.error());
  const fs::path dir = plugin_dir();
  std::error_code ec;
  if (!create_private_dirs(dir, ec))
    return std::unexpected(
        fmt::format("创建插件目录失败: {}", ec ? ec.message() : "not a directory"));
  const fs::path file = dir / ("_runtime_" + *name + ".js");
  if (auto w = write_file_atomic(file, args.req_text("content")); !w)
    return std::unexpected(fmt::format("写入插件运行时失败: {}", w.error()));
  return path_text(file);
}

CommandResult cmd_fetch_remote_plugin_url(const Args& args) {
  const std::string url = trim(args.req_text("url"));
  const std::string center = plugin_center();
  // Both tests look at position 0 only: the URL must start with the centre's prefix, and that
  // prefix must itself be HTTPS, whatever the setting holds.
  if (url.rfind(center, 0) != 0 || center.rfind("https://", 0) != 0)
    return std::unexpected(fmt::format("仅允许从Tessik官方插件中心 ({}) 拉取扩展包", center));
  if (url_has_forbidden(url)) return std::unexpected(std::string("插件下载地址包含非法字符"));

  auto fetched = platform::https_get(url, "Quillet/" + setting("VERSION"), kMaxDownload);
  if (!fetched) {
    const platform::FetchFailure& f = fetched.error();
    if (f.kind == platform::FetchFailure::Setup)
      return std::unexpected("调用网络下载工具失败: " + f.detail);
    // The shift turns the byte limit back into MiB for the message: 8 << 20 bytes shows as 8.
    if (f.kind == platform::FetchFailure::TooLarge)
      return std::unexpected(
          fmt::format("下载失败 (响应过大): 插件包超过 {} MiB 上限", kMaxDownload >> 20));
    return std::unexpected(fmt::format("下载失败 ({}): {}", f.what, f.detail));
  }
  const std::string& body = *fetched;
  // The body goes back as a JSON string, which has to be UTF-8 to be serialized.
  if (auto bad = utf8_error(body); !bad.empty())
    return std::unexpected(fmt::format("响应内容不是有效 UTF-8 文本: {}", bad));
  return body;
}

}  // namespace quillet
