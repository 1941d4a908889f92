#pragma once
// Text helpers for UTF-8 strings: validation, trimming at Unicode white space and ASCII case
// folding. Texts from the page, the extension and the command line all go through these, so
// that "trimmed" and "compared without regard to case" mean the same everywhere.
#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::base {

// Empty when `s` is valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF);
// otherwise a description of the first invalid sequence, e.g.
// "invalid utf-8 sequence of 1 bytes from index 3".
std::string utf8_error(std::string_view s);
bool is_utf8(std::string_view s);

// Number of Unicode characters of valid UTF-8 text.
std::size_t utf8_length(std::string_view s);

// Valid UTF-8 copy of arbitrary bytes: every byte that does not start a valid sequence becomes
// U+FFFD, so the result can always be embedded in JSON.
std::string utf8_sanitize(std::string_view bytes);

// Unicode White_Space (ASCII blanks and controls 0x09-0x0D, NEL, NBSP, the U+2000 block,
// line/paragraph separators, narrow NBSP, medium mathematical space, ideographic space).
bool is_unicode_space(char32_t c);

// `text` without leading and trailing Unicode white space. Invalid bytes are never spaces.
std::string trim(std::string_view text);
// True when nothing but Unicode white space.
bool is_blank(std::string_view text);

// Only space, tab, CR and LF removed: the optional white space of protocol headers.
std::string trim_ascii(std::string_view text);

// A-Z mapped to a-z, every other byte unchanged (safe on UTF-8).
std::string ascii_lower(std::string_view text);
bool equals_ci(std::string_view a, std::string_view b);  // ASCII case-insensitive
bool starts_with_ci(std::string_view text, std::string_view prefix);

}  // namespace quillet::base
