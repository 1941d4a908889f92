#include "util/text.hpp"

namespace quillet::server::text {

std::string trim(std::string_view s) {
  auto isSpace = [](std::string_view v, std::size_t at, bool fromEnd) -> std::size_t {
    // returns the byte length of a white-space sequence at the given end, 0 if none
    static constexpr std::string_view kIdeo = "\xE3\x80\x80";  // U+3000
    if (!fromEnd) {
      if (at < v.size() && (v[at] == ' ' || (v[at] >= '\t' && v[at] <= '\r'))) return 1;
      if (v.substr(at).starts_with(kIdeo)) return 3;
    } else {
      if (at > 0 && (v[at - 1] == ' ' || (v[at - 1] >= '\t' && v[at - 1] <= '\r'))) return 1;
      if (at >= 3 && v.substr(at - 3, 3) == kIdeo) return 3;
    }
    return 0;
  };
  std::size_t b = 0, e = s.size();
  while (std::size_t n = isSpace(s, b, false)) b += n;
  while (e > b) {
    std::size_t n = isSpace(s, e, true);
    if (!n) break;
    e -= n;
  }
  return std::string(s.substr(b, e - b));
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::size_t utf8Length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!len || i + len > s.size()) return std::string_view::npos;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return std::string_view::npos;
    i += len;
    ++n;
  }
  return n;
}

bool hasControl(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

std::string percentDecode(std::string_view s, bool& ok) {
  ok = true;
  std::string out;
  out.reserve(s.size());
  auto nib = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    int h = i + 1 < s.size() ? nib(s[i + 1]) : -1, l = i + 2 < s.size() ? nib(s[i + 2]) : -1;
    if (h < 0 || l < 0) {
      ok = false;
      return {};
    }
    out += char(h * 16 + l);
    i += 2;
  }
  return out;
}

}  // namespace quillet::server::text
