#pragma once
// Storage interface. The API speaks one portable SQL (PostgreSQL-style $1 placeholders, ON
// CONFLICT, RETURNING), always with bound parameters; a backend runs it on SQLite or on PostgreSQL.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillet::server::store {

using Value = std::variant<std::nullptr_t, std::int64_t, std::string>;

class Row {
 public:
  explicit Row(std::vector<std::optional<std::string>> cols) : cols_(std::move(cols)) {}
  bool isNull(std::size_t i) const { return !cols_.at(i).has_value(); }
  const std::string& text(std::size_t i) const;  // empty text for NULL
  std::int64_t integer(std::size_t i) const;     // 0 for NULL
  std::optional<std::string> optText(std::size_t i) const { return cols_.at(i); }

 private:
  std::vector<std::optional<std::string>> cols_;
};

using Rows = std::vector<Row>;

class DbError : public std::runtime_error {
 public:
  enum class Kind { Unique, Busy, Retry, Other };
  DbError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

enum class Dialect { Sqlite, Postgres };

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Rows query(std::string_view sql, const std::vector<Value>& params = {}) = 0;
  // Runs a statement and returns the number of rows it changed.
  virtual std::int64_t exec(std::string_view sql, const std::vector<Value>& params = {}) = 0;
  virtual void begin() = 0;  // a write transaction
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual Dialect dialect() const = 0;
  // " FOR UPDATE" where row locks exist; SQLite's write transaction already locks the file.
  std::string_view forUpdate() const { return dialect() == Dialect::Postgres ? " FOR UPDATE" : ""; }
};

class Database {
 public:
  virtual ~Database() = default;
  // Brings the schema to the current version; safe when several servers start together.
  virtual void migrate() = 0;
  virtual Dialect dialect() const = 0;
  // Consistent copy of the whole database into a new file (SQLite only).
  virtual void backupTo(const std::string& file) = 0;

  // Messages between the server processes on one database (PostgreSQL LISTEN/NOTIFY). `listen`
  // starts receiving on `channel` on a connection of its own until the returned object goes;
  // `onGap` is called when that connection was lost and came back (messages may have been
  // missed meanwhile). Null where one process is all there is (SQLite).
  class Listener {
   public:
    virtual ~Listener() = default;
  };
  virtual std::unique_ptr<Listener> listen(const std::string& /*channel*/,
                                           std::function<void(const std::string&)> /*onMessage*/,
                                           std::function<void()> /*onGap*/) {
    return nullptr;
  }

  // Runs `fn` inside one write transaction on a pooled connection; rolled back on any exception.
  // Transient failures (lock timeouts, serialization failures) are retried a few times.
  template <class F>
  auto transaction(F&& fn) -> decltype(fn(std::declval<Connection&>()));
  // Runs `fn` on a pooled connection without an explicit transaction (single statements).
  template <class F>
  auto read(F&& fn) -> decltype(fn(std::declval<Connection&>()));

 protected:
  class Lease {
   public:
    Lease(Database* db, std::unique_ptr<Connection> c) : db_(db), c_(std::move(c)) {}
    Lease(Lease&& o) noexcept : db_(std::exchange(o.db_, nullptr)), c_(std::move(o.c_)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (db_) db_->release(std::move(c_));  // a null connection tells the pool it was dropped
    }
    Connection& operator*() { return *c_; }
    void discard() { c_.reset(); }

   private:
    Database* db_;
    std::unique_ptr<Connection> c_;
  };
  virtual Lease acquire() = 0;
  virtual void release(std::unique_ptr<Connection> c) = 0;
  // Serialises writers inside one process (SQLite); PostgreSQL returns a no-op.
  virtual std::unique_lock<std::mutex> writerLock() { return {}; }
};

std::unique_ptr<Database> openSqlite(const std::string& dir, std::size_t poolSize);
std::unique_ptr<Database> openPostgres(const std::string& url, std::size_t poolSize);

template <class F>
auto Database::transaction(F&& fn) -> decltype(fn(std::declval<Connection&>())) {
  for (int attempt = 0;; ++attempt) {
    auto lease = acquire();
    auto lock = writerLock();
    Connection& c = *lease;
    try {
      c.begin();
    } catch (const DbError&) {
      lease.discard();  // a broken connection is not handed out again
      if (attempt < 3) continue;
      throw;
    }
    try {
      if constexpr (std::is_void_v<decltype(fn(c))>) {
        fn(c);
        c.commit();
        return;
      } else {
        auto r = fn(c);
        c.commit();
        return r;
      }
    } catch (const DbError& e) {
      try {
        c.rollback();
      } catch (...) {
        lease.discard();
      }
      if ((e.kind() == DbError::Kind::Retry || e.kind() == DbError::Kind::Busy) && attempt < 4)
        continue;
      throw;
    } catch (...) {
      try {
        c.rollback();
      } catch (...) {
        lease.discard();
      }
      throw;
    }
  }
}

template <class F>
auto Database::read(F&& fn) -> decltype(fn(std::declval<Connection&>())) {
  auto lease = acquire();
  return fn(*lease);
}

}  // namespace quillet::server::store
