#pragma once
// Files the page offers as downloads land in the download folder, never over an existing file.
#include <webkit2/webkit2.h>

namespace quillet::shell {

void handle_downloads(WebKitWebContext* context);

}  // namespace quillet::shell
