#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::server::text {

std::string trim(std::string_view s);  // Unicode white space at both ends
std::string asciiLower(std::string_view s);
std::size_t utf8Length(std::string_view s);  // code points; npos when not valid UTF-8
bool hasControl(std::string_view s);         // C0 controls or DEL
std::string percentDecode(std::string_view s, bool& ok);

}  // namespace quillet::server::text
