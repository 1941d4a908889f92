#pragma once
// Trimming of UTF-8 text at Unicode white space, as texts from the page are compared trimmed.
#include <string>
#include <string_view>

namespace quillet {

std::string trim_unicode(std::string_view text);
std::string ascii_lower(std::string_view text);
bool starts_with_ci(std::string_view text, std::string_view prefix);  // ASCII case-insensitive

}  // namespace quillet
