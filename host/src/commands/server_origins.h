#pragma once
// The web origins the page may connect to. The page's own policy names the configured services;
// a sync server whose address the user types in at run time is reached through a connection
// frame (quillet://app/connect.html?origin=…) whose policy names that one origin, and the host
// serves that frame only for an origin admitted first with allow_server_connection.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command.h"

namespace quillet {

// The port of an address's authority: 1 to 65535, digits only.
std::optional<int> port_number(std::string_view text);
// "http(s)://host[:port]" as a browser writes a URL's origin (scheme and host in lower case,
// the scheme's default port left out); nullopt for other schemes, user info, a bad host or port.
std::optional<std::string> web_origin(std::string_view url);
// The origins of the sync server, plugin centre, breach service, update feed and statistics
// endpoint in the effective settings.
std::vector<std::string> configured_service_origins();
// Admitted for this run: the configured services and the origins passed to allow_server_connection.
bool server_origin_admitted(std::string_view origin);

CommandResult cmd_allow_server_connection(const Args& args);

}  // namespace quillet
