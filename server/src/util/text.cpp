/*
 * Text helpers for trimming, lowercasing, measuring, control checks and percent-decoding; the
 * first three rely on the shared base library.
 */
#include "util/text.hpp"

#include "base/text.h"

namespace quillet::server::text {

std::string trim(std::string_view s) { return base::trim(s); }

std::string asciiLower(std::string_view s) { return base::ascii_lower(s); }

std::size_t utf8Length(std::string_view s) {
  return base::is_utf8(s) ? base::utf8_length(s) : std::string_view::npos;
}

bool hasControl(std::string_view s) {
  // With a signed char, UTF-8 bytes from 0x80 up would be negative and count as controls.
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
    // A cut-off or non-hex escape rejects the whole input; ok tells this apart from a valid empty
    // result.
    if (h < 0 || l < 0) {
      ok = false;
      return {};
    }
    // "%41" gives 4 * 16 + 1 = 65, 'A'.
    out += char(h * 16 + l);
    i += 2;
  }
  return out;
}

}  // namespace quillet::server::text
