/*
 * Trims UTF-8 text at Unicode white space and folds case for ASCII letters only. Trimming decodes
 * one character at a time from the front, then from the back, and copies what is left. Bytes that
 * do not decode become U+FFFD, which is not a space, so trimming stops there and keeps them.
 */
#include "lib/text_trim.h"

#include <cstdint>

namespace quillet {
namespace {
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes the character starting at `i`; invalid bytes decode as themselves (never spaces).
char32_t decode_at(std::string_view s, size_t i, size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b0 < 0x80) return b0;
  int extra = (b0 >= 0xF0) ? 3 : (b0 >= 0xE0) ? 2 : (b0 >= 0xC0) ? 1 : 0;
  if (extra == 0 || i + static_cast<size_t>(extra) >= s.size()) return 0xFFFD;
  // Keeps the payload bits of the lead byte. For E3 80 80, extra is 2 and the mask 0x0F, giving 3;
  // two shifts by 6 make 0x3000, a space.
  char32_t c = b0 & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (b & 0x3F);
  }
  len = static_cast<size_t>(extra) + 1;
  return c;
}

// Start of the character that ends just before `end`.
size_t char_start_before(std::string_view s, size_t end) {
  size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && end - i < 4) --i;
  return i;
}
}  // namespace

std::string trim_unicode(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t len;
    if (!is_space(decode_at(text, begin, len))) break;
    begin += len;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t start = char_start_before(text, end);
    size_t len;
    char32_t c = decode_at(text, start, len);
    // The character must end exactly at `end`. A space followed by a stray 0x80 decodes with len
    // 1, one short of `end`, so trimming stops.
    if (start + len != end || !is_space(c)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_lower(text.substr(0, prefix.size())) == ascii_lower(prefix);
}

}  // namespace quillet
