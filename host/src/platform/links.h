#pragma once
// Checks done before the shell hands anything to the desktop: which links may be opened,
// which folder a path names, and which pages may talk to the host.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.h"

namespace quillet::platform {

// The trimmed link when it may be opened (http, https, mailto; letter case kept), else the
// error sentence for the page.
std::expected<std::string, std::string> checked_external_url(std::string_view raw);

// The folder to open for `path`: the data directory when absent or blank; the parent of an
// existing file; otherwise the (absolute) path itself.
std::filesystem::path folder_to_open(const std::optional<std::string>& path,
                                     const std::function<std::filesystem::path()>& data_dir);

// True when both URIs have the same scheme, host and port. The bridge answers only pages of
// the start page's origin.
bool same_origin(std::string_view a, std::string_view b);

// The error of a link that the default browser could not be given:
// "无法唤起默认浏览器 (code=<code>): <system text>". Every command that opens a link reports it so.
std::string browser_launch_error(const LaunchError& error);

// Trims Unicode white space at both ends.
std::string trim_text(std::string_view text);

}  // namespace quillet::platform
