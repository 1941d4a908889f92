// Embedded backend: one SQLite file in WAL mode with full fsync on commit.
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

#include "store/database.hpp"
#include "store/pool.hpp"
#include "store/schema.hpp"

namespace quillet::server::store {
namespace {

// Our SQL uses $1..$n; SQLite's numbered form is ?1..?n.
std::string toSqlite(std::string_view sql) {
  // "$12" becomes "?12": only the sign changes, so the length stays the same and one parameter can
  // be used several times. Quotes are not looked at, so the SQL text must not hold a '$' followed
  // by a digit inside a literal.
  std::string out(sql);
  for (std::size_t i = 0; i + 1 < out.size(); ++i)
    if (out[i] == '$' && out[i + 1] >= '0' && out[i + 1] <= '9') out[i] = '?';
  return out;
}

// Expects an extended result code, whose low byte is the primary one: 2067
// (SQLITE_CONSTRAINT_UNIQUE) & 0xFF is 19 (SQLITE_CONSTRAINT). Unique needs the full code to tell
// it from other constraint failures, while Busy covers all variants of its primary codes.
[[noreturn]] void fail(sqlite3* db, int rc, std::string_view what) {
  const int primary = rc & 0xFF;
  DbError::Kind kind = DbError::Kind::Other;
  if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
    kind = DbError::Kind::Unique;
  else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    kind = DbError::Kind::Busy;
  throw DbError(kind, std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

// Opened without SQLite's own mutex, which is allowed because the pool hands a connection to only
// one thread at a time.
class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(const std::string& file) {
    int rc =
        sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      // SQLite may return a handle even when opening fails, and it must still be closed; the
      // message is copied first because it belongs to the handle.
      sqlite3_close(db_);
      throw DbError(DbError::Kind::Other, "cannot open database: " + msg);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 10000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=ON");
  }
  ~SqliteConnection() override { sqlite3_close_v2(db_); }

  Rows query(std::string_view sql, const std::vector<Value>& params = {}) override {
    Rows rows;
    run(sql, params, &rows);
    return rows;
  }
  std::int64_t exec(std::string_view sql, const std::vector<Value>& params = {}) override {
    run(sql, params, nullptr);
    // This is the count of the latest INSERT, UPDATE or DELETE on the connection, so it means
    // something only after such a statement.
    return sqlite3_changes64(db_);
  }
  // IMMEDIATE takes the write lock at once, so waiting for another process happens here and not
  // halfway through the callback, when a read would have to become a write.
  void begin() override { exec("BEGIN IMMEDIATE"); }
  void commit() override { exec("COMMIT"); }
  void rollback() override {
    // Some errors make SQLite roll back by itself. A second ROLLBACK would then fail, and
    // transaction() would throw away a usable connection.
    if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
  }
  Dialect dialect() const override { return Dialect::Sqlite; }

 private:
  void run(std::string_view sql, const std::vector<Value>& params, Rows* rows) {
    const std::string text = toSqlite(sql);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, text.c_str(), int(text.size()), &st, nullptr);
    if (rc != SQLITE_OK) fail(db_, rc, "prepare");
    struct Finalize {
      sqlite3_stmt* s;
      ~Finalize() { sqlite3_finalize(s); }
    } fin{st};
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int idx = int(i + 1);
      const Value& v = params[i];
      if (std::holds_alternative<std::nullptr_t>(v))
        rc = sqlite3_bind_null(st, idx);
      else if (auto* n = std::get_if<std::int64_t>(&v))
        rc = sqlite3_bind_int64(st, idx, *n);
      else {
        const auto& s = std::get<std::string>(v);
        // SQLITE_STATIC makes no copy: the strings in `params` outlive the statement, which is
        // finalized before run() returns.
        rc = sqlite3_bind_text64(st, idx, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
      }
      if (rc != SQLITE_OK) fail(db_, rc, "bind");
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      // Even without a place for rows the loop steps to the end, so a statement with RETURNING
      // runs to completion.
      if (!rows) continue;
      const int n = sqlite3_column_count(st);
      std::vector<std::optional<std::string>> cols(n);
      for (int c = 0; c < n; ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_NULL) continue;
        // The text is fetched before its length because the fetch may convert the value, such as
        // an integer, and the byte count must be that of the converted text.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        cols[c] = std::string(p, sqlite3_column_bytes(st, c));
      }
      rows->emplace_back(std::move(cols));
    }
    if (rc != SQLITE_DONE) fail(db_, sqlite3_extended_errcode(db_), "step");
  }

  sqlite3* db_ = nullptr;
};

class SqliteDatabase final : public PooledDatabase {
 public:
  // The factory copies `file` because the base class is initialised first and file_ takes the
  // original afterwards.
  SqliteDatabase(std::string file, std::size_t poolSize)
      : PooledDatabase([f = file] { return std::make_unique<SqliteConnection>(f); }, poolSize),
        file_(std::move(file)) {}

  void migrate() override {
    transaction([](Connection& c) { applyMigrations(c); });
    ::chmod(file_.c_str(), 0600);
  }
  Dialect dialect() const override { return Dialect::Sqlite; }
  void backupTo(const std::string& file) override {
    if (std::filesystem::exists(file)) throw std::runtime_error("target file exists: " + file);
    // Goes through read() because VACUUM cannot run inside a transaction.
    read([&](Connection& c) { c.exec("VACUUM INTO $1", {file}); });
    ::chmod(file.c_str(), 0600);
  }

 protected:
  // transaction() takes this after its connection, so it is released before the connection returns
  // to the pool. Writers in this process queue here instead of polling the file lock; read() does
  // not take it.
  std::unique_lock<std::mutex> writerLock() override { return std::unique_lock(writer_); }

 private:
  std::string file_;
  std::mutex writer_;
};

}  // namespace

// The directory is closed to other users before the first connection creates the database file in
// it.
std::unique_ptr<Database> openSqlite(const std::string& dir, std::size_t poolSize) {
  std::filesystem::create_directories(dir);
  ::chmod(dir.c_str(), 0700);
  return std::make_unique<SqliteDatabase>((std::filesystem::path(dir) / "quillet.db").string(),
                                          poolSize);
}

}  // namespace quillet::server::store
