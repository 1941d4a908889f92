/*
 * Brings a database from whatever schema version it records up to kSchemaVersion, and converts the
 * text cells of a result row for callers. The migration lists are indexed by the version they
 * start from, and applyMigrations runs the outstanding ones in order before recording the new
 * number. kBackupColumns has to stay above kMigrations, because both are initialised in order of
 * definition and the second is built from the first. Each list entry holds a single statement, as
 * the PostgreSQL connection sends one per call.
 */
#include "store/schema.hpp"

#include <string>

namespace quillet::server::store {
namespace {

// The columns of the current backup and of each kept older version.
const std::string kBackupColumns = R"(
             version BIGINT NOT NULL,
             blob TEXT NOT NULL,
             sha TEXT NOT NULL,
             item_count BIGINT NOT NULL,
             identity_count BIGINT NOT NULL,
             client_version TEXT NOT NULL,
             updated_at BIGINT NOT NULL)";

// One list per version; the same text runs on SQLite and PostgreSQL (BIGINT and TEXT only).
// Crypto objects are TEXT: they are kept as the exact JSON text the client sent.
const std::vector<std::vector<std::string>> kMigrations = {
    {
        R"(CREATE TABLE users (
             id TEXT PRIMARY KEY,
             username TEXT NOT NULL,
             username_key TEXT NOT NULL UNIQUE,
             email TEXT UNIQUE,
             phone TEXT UNIQUE,
             password_hash TEXT NOT NULL,
             nickname TEXT NOT NULL DEFAULT '',
             bio TEXT NOT NULL DEFAULT '',
             avatar_color TEXT NOT NULL DEFAULT 'emerald',
             disabled BIGINT NOT NULL DEFAULT 0,
             created_at BIGINT NOT NULL))",
        R"(CREATE TABLE tokens (
             hash TEXT PRIMARY KEY,
             user_id TEXT NOT NULL,
             created_at BIGINT NOT NULL,
             expires_at BIGINT NOT NULL))",
        "CREATE INDEX tokens_user ON tokens (user_id)",
        "CREATE INDEX tokens_expiry ON tokens (expires_at)",
        "CREATE TABLE backups (user_id TEXT PRIMARY KEY," + kBackupColumns + ")",
        "CREATE TABLE backup_versions (user_id TEXT NOT NULL," + kBackupColumns +
            ", PRIMARY KEY (user_id, version))",
        R"(CREATE TABLE shares (
             id TEXT PRIMARY KEY,
             user_id TEXT NOT NULL,
             envelope TEXT NOT NULL,
             needs_passphrase BIGINT NOT NULL,
             max_views BIGINT NOT NULL,
             views_left BIGINT NOT NULL,
             created_at BIGINT NOT NULL,
             expires_at BIGINT NOT NULL))",
        "CREATE INDEX shares_user ON shares (user_id)",
        "CREATE INDEX shares_expiry ON shares (expires_at)",
        R"(CREATE TABLE user_keys (
             user_id TEXT PRIMARY KEY,
             public_jwk TEXT NOT NULL,
             public_x TEXT NOT NULL,
             public_y TEXT NOT NULL,
             encrypted_private TEXT NOT NULL,
             updated_at BIGINT NOT NULL))",
        R"(CREATE TABLE shared_vaults (
             id TEXT PRIMARY KEY,
             owner_id TEXT NOT NULL,
             blob TEXT NOT NULL,
             blob_sha TEXT NOT NULL,
             created_at BIGINT NOT NULL,
             updated_at BIGINT NOT NULL))",
        R"(CREATE TABLE shared_members (
             vault_id TEXT NOT NULL,
             user_id TEXT NOT NULL,
             role TEXT NOT NULL,
             wrapped_key TEXT NOT NULL,
             added_at BIGINT NOT NULL,
             PRIMARY KEY (vault_id, user_id)))",
        "CREATE INDEX shared_members_user ON shared_members (user_id)",
        R"(CREATE TABLE emergency_grants (
             id TEXT PRIMARY KEY,
             grantor_id TEXT NOT NULL,
             grantee_id TEXT NOT NULL,
             wait_days BIGINT NOT NULL,
             status TEXT NOT NULL,
             available_at BIGINT,
             wrapped_key TEXT NOT NULL,
             grantor_wrapped_key TEXT NOT NULL,
             snapshot TEXT NOT NULL,
             snapshot_updated_at BIGINT NOT NULL,
             created_at BIGINT NOT NULL,
             UNIQUE (grantor_id, grantee_id)))",
        "CREATE INDEX emergency_grantee ON emergency_grants (grantee_id)",
    },
    {
        // When the grantor last turned a request down (NULL: never, or requested again since),
        // so that the emergency contact is told instead of finding the request silently gone.
        "ALTER TABLE emergency_grants ADD COLUMN rejected_at BIGINT",
    },
};

}  // namespace

// The caller's transaction makes the table changes and the recorded version take effect together;
// a failure in the middle rolls back to the old version, and the next start begins again from
// there. A schema change belongs in a new list at the end, with kSchemaVersion raised to match the
// number of lists: databases that have passed a version never run its list again.
int applyMigrations(Connection& c) {
  c.exec("CREATE TABLE IF NOT EXISTS schema_meta (name TEXT PRIMARY KEY, value BIGINT NOT NULL)");
  auto rows = c.query("SELECT value FROM schema_meta WHERE name = $1", {std::string("version")});
  // A fresh database has no version row and counts as 0, so it runs the lists from the first one
  // on.
  const int found = rows.empty() ? 0 : int(rows[0].integer(0));
  // Refuses before any migration runs, so an older server does not work on tables whose layout it
  // does not know.
  if (found > kSchemaVersion) throw std::runtime_error("database schema is newer than this server");
  // With kSchemaVersion at 2, a database at version 1 runs only kMigrations[1], which adds
  // rejected_at; one at 0 runs both lists, and one at 2 runs none.
  for (int v = found; v < kSchemaVersion; ++v)
    for (const auto& sql : kMigrations[v]) c.exec(sql);
  // The upsert covers both cases: a fresh database gets its row inserted, an older one has its
  // number replaced. excluded.value is the value this INSERT tried to store.
  if (found != kSchemaVersion)
    c.exec(
        "INSERT INTO schema_meta (name, value) VALUES ($1, $2) "
        "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
        {std::string("version"), std::int64_t(kSchemaVersion)});
  return found;
}

// NULL reads as an empty string, so a caller cannot tell a missing email from an empty one here.
// The shared static gives the returned reference something to point at; otherwise it refers into
// the row and lasts only as long as the row does. A column index out of range throws
// std::out_of_range.
const std::string& Row::text(std::size_t i) const {
  static const std::string empty;
  const auto& v = cols_.at(i);
  return v ? *v : empty;
}

// NULL and empty text both read as 0, so a nullable column such as available_at gives 0 when
// unset. Text that does not start with a number makes std::stoll throw.
std::int64_t Row::integer(std::size_t i) const {
  const auto& v = cols_.at(i);
  if (!v || v->empty()) return 0;
  return std::stoll(*v);
}

}  // namespace quillet::server::store
