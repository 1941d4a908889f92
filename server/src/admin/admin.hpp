#pragma once
// Administrator commands run from the shell against the same database as the server.
#include <string>
#include <vector>

#include "store/database.hpp"
#include "util/clock.hpp"
#include "util/password.hpp"

namespace quillet::server::admin {

// `args` starts after "user": e.g. {"add", "alice", "--email", "a@example.org"}.
// Passwords are read from standard input (one line), never from the command line.
int userCommand(store::Database& db, const Clock& clock, const password::Params& argon2,
                const std::vector<std::string>& args);
int backupCommand(store::Database& db, const std::string& file);

}  // namespace quillet::server::admin
