/*
 * Checks, repairs, trims and compares byte strings as UTF-8 or plain ASCII. A single-character
 * decoder drives both the repair of bad bytes and the Unicode trim, while validation walks the
 * bytes with its own range table so that it can say where and how a sequence fails. The ASCII
 * helpers work byte by byte and need no decoding. No state is kept between calls, and the
 * functions that return text build a new string.
 */
#include "base/text.h"

namespace quillet::base {

namespace {

// Decodes one character at `i` of valid-or-not UTF-8: on an invalid sequence returns false
// and leaves `len` at 1.
bool decode(std::string_view s, std::size_t i, char32_t& cp, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b0 < 0x80) {
    cp = b0;
    return true;
  }
  // The lead byte fixes the length. 0xC0, 0xC1, 0xF5 and above, and stray continuation bytes give
  // 0 and are refused.
  std::size_t n = (b0 >= 0xC2 && b0 <= 0xDF)   ? 2
                  : (b0 >= 0xE0 && b0 <= 0xEF) ? 3
                  : (b0 >= 0xF0 && b0 <= 0xF4) ? 4
                                               : 0;
  if (n == 0 || i + n > s.size()) return false;
  // The shift leaves just the payload bits of the lead byte: for n = 3 the mask is 0x0F. E2 82 AC
  // thus goes 0x2, 0x82, 0x20AC.
  char32_t c = b0 & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF))
    return false;
  cp = c;
  len = n;
  return true;
}

// Length of the white-space character starting at `i`, 0 when there is none.
std::size_t space_at(std::string_view s, std::size_t i) {
  char32_t cp;
  std::size_t len;
  return decode(s, i, cp, len) && is_unicode_space(cp) ? len : 0;
}

// Length of the white-space character ending just before `end`, 0 when there is none.
std::size_t space_before(std::string_view s, std::size_t end) {
  // Three bytes suffice because every white-space character lies below U+10000. The length must
  // match exactly, so that the character found ends at `end` and not earlier.
  for (std::size_t len = 1; len <= 3 && len <= end; ++len)
    if (space_at(s, end - len) == len) return len;
  return 0;
}

}  // namespace

std::string utf8_error(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  auto u = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < n) {
    unsigned char c = u(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    // Bounds for the second byte only; later bytes take 80-BF. Narrowing them excludes overlong
    // forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4) without computing the code
    // point.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
      len = 2;
    else if (c == 0xE0)
      len = 3, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC)
      len = 3;
    else if (c == 0xED)
      len = 3, hi = 0x9F;
    else if (c >= 0xEE && c <= 0xEF)
      len = 3;
    else if (c == 0xF0)
      len = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3)
      len = 4;
    else if (c == 0xF4)
      len = 4, hi = 0x8F;
    if (len == 0) return "invalid utf-8 sequence of 1 bytes from index " + std::to_string(i);
    for (std::size_t k = 1; k < len; ++k) {
      // Reached only when the bytes so far were valid: "abc" followed by E2 82 reports an
      // incomplete sequence from index 3.
      if (i + k >= n) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      unsigned char b = u(i + k);
      unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      if (b < l || b > h)
        return "invalid utf-8 sequence of " + std::to_string(k) + " bytes from index " +
               std::to_string(i);
    }
    i += len;
  }
  return {};
}

bool is_utf8(std::string_view s) { return utf8_error(s).empty(); }

std::size_t utf8_length(std::string_view s) {
  std::size_t count = 0;
  // Counts the bytes that are not continuations, so invalid input gives a number but no error.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string utf8_sanitize(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp;
    std::size_t len;
    // A failed decode leaves `len` at 1, so the loop retries at the very next byte: E2 82 41
    // becomes two U+FFFD and "A".
    if (decode(bytes, i, cp, len)) {
      out.append(bytes.substr(i, len));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += len;
  }
  return out;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e) {
    std::size_t n = space_at(text, b);
    if (!n) break;
    b += n;
  }
  while (e > b) {
    // The view is cut at `e` so that decoding cannot run into bytes already trimmed off.
    std::size_t n = space_before(text.substr(0, e), e);
    if (!n) break;
    e -= n;
  }
  return std::string(text.substr(b, e - b));
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

std::string trim_ascii(std::string_view s) {
  // Vertical tab and form feed stay, unlike in trim_ascii_whitespace.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string trim_ascii_whitespace(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  const std::size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  // The last match exists because `b` was found, so the length is at least 1.
  return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equals_ci(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ci(text.substr(0, prefix.size()), prefix);
}

}  // namespace quillet::base
