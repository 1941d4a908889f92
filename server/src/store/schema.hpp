#pragma once
#include "store/database.hpp"

namespace quillet::server::store {

inline constexpr int kSchemaVersion = 2;

// Applies the missing migrations on `c`, which must be inside a transaction that excludes other
// migrating servers. Returns the version found before.
int applyMigrations(Connection& c);

}  // namespace quillet::server::store
