// Shared backend: PostgreSQL through libpq, so several server processes can serve one database.
#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

#include "store/database.hpp"
#include "store/pool.hpp"
#include "store/schema.hpp"

namespace quillet::server::store {
namespace {

// Owns one libpq connection from constructor to destructor. query and exec both end in run, which
// gets a Rows to fill from the first and a null pointer from the second. BEGIN, COMMIT and
// ROLLBACK take the same path, so a failure in them is raised as a DbError with the same
// classification as any other statement.
class PgConnection final : public Connection {
 public:
  explicit PgConnection(const std::string& url) {
    conn_ = PQconnectdb(url.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
      // libpq's message never holds the password; the URL itself is not repeated.
      std::string msg = PQerrorMessage(conn_);
      // The message is copied first because PQfinish frees the buffer it lives in. The connection
      // has to be released here: a constructor that throws never gets its destructor run.
      PQfinish(conn_);
      conn_ = nullptr;
      throw DbError(DbError::Kind::Busy, "cannot connect to PostgreSQL: " + msg);
    }
    // Hides NOTICE messages, such as the one CREATE TABLE IF NOT EXISTS raises when the table is
    // already there.
    exec("SET client_min_messages TO warning");
  }
  ~PgConnection() override {
    if (conn_) PQfinish(conn_);
  }

  Rows query(std::string_view sql, const std::vector<Value>& params = {}) override {
    Rows rows;
    run(sql, params, &rows);
    return rows;
  }
  std::int64_t exec(std::string_view sql, const std::vector<Value>& params = {}) override {
    return run(sql, params, nullptr);
  }
  void begin() override { exec("BEGIN"); }
  void commit() override { exec("COMMIT"); }
  void rollback() override { exec("ROLLBACK"); }
  Dialect dialect() const override { return Dialect::Postgres; }

 private:
  std::int64_t run(std::string_view sql, const std::vector<Value>& params, Rows* rows) {
    // PQstatus reports what libpq last saw and does not probe the network, so a connection that
    // dies during a statement fails that statement, and the reconnect is tried here on the next
    // call.
    if (PQstatus(conn_) != CONNECTION_OK) {
      PQreset(conn_);
      if (PQstatus(conn_) != CONNECTION_OK)
        throw DbError(DbError::Kind::Busy, "PostgreSQL connection lost");
    }
    // values points into texts, so texts gets its full size up front; growing it later could move
    // the strings and leave dangling pointers. Integers are sent as decimal text (42 becomes
    // "42"), strings are borrowed from params, and a parameter that holds neither keeps its
    // nullptr, which libpq sends as SQL NULL.
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (auto* n = std::get_if<std::int64_t>(&params[i])) {
        texts[i] = std::to_string(*n);
        values[i] = texts[i].c_str();
      } else if (auto* s = std::get_if<std::string>(&params[i])) {
        values[i] = s->c_str();
      }
    }
    // libpq needs a terminating NUL, which a string_view does not promise. With no parameter types
    // given the server infers them, and the final 0 asks for results as text. PQexecParams accepts
    // a single statement per call.
    const std::string text(sql);
    PGresult* res = PQexecParams(conn_, text.c_str(), int(params.size()), nullptr, values.data(),
                                 nullptr, nullptr, 0);
    // Frees the result on every way out, including the throw below, whose message is copied into
    // the exception before unwinding gets here.
    struct Clear {
      PGresult* r;
      ~Clear() { PQclear(r); }
    } clear{res};
    const auto status = PQresultStatus(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      // There is no SQLSTATE when libpq itself raised the error, for instance on a dropped socket;
      // the code is then empty and the connection status decides. 23505 is a unique violation,
      // 40001 a serialization failure, 40P01 a deadlock, and class 08 covers connection errors.
      const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
      std::string code = state ? state : "";
      DbError::Kind kind = DbError::Kind::Other;
      if (code == "23505")
        kind = DbError::Kind::Unique;
      else if (code == "40001" || code == "40P01")
        kind = DbError::Kind::Retry;
      else if (PQstatus(conn_) != CONNECTION_OK || code.starts_with("08"))
        kind = DbError::Kind::Busy;
      throw DbError(kind, std::string("PostgreSQL: ") + PQresultErrorMessage(res));
    }
    if (rows) {
      const int n = PQntuples(res), m = PQnfields(res);
      rows->reserve(n);
      // An SQL NULL stays nullopt and so remains distinct from an empty string at this level.
      for (int r = 0; r < n; ++r) {
        std::vector<std::optional<std::string>> cols(m);
        for (int c = 0; c < m; ++c)
          if (!PQgetisnull(res, r, c))
            cols[c] = std::string(PQgetvalue(res, r, c), PQgetlength(res, r, c));
        rows->emplace_back(std::move(cols));
      }
    }
    // The count arrives as text: "3" for an UPDATE that touched three rows, and an empty string
    // for commands without a count such as BEGIN, which becomes 0.
    const char* affected = PQcmdTuples(res);
    return affected && *affected ? std::stoll(affected) : 0;
  }

  PGconn* conn_ = nullptr;
};

// LISTEN on a connection of its own, read by one thread; reconnects (with growing pauses) when
// the connection is lost, and reports the gap once it is back.
class PgListener final : public Database::Listener {
 public:
  PgListener(std::string url, std::string channel,
             std::function<void(const std::string&)> onMessage, std::function<void()> onGap)
      : url_(std::move(url)),
        channel_(std::move(channel)),
        onMessage_(std::move(onMessage)),
        onGap_(std::move(onGap)) {
    connect();  // the first connection fails the start-up, as the pool's would
    // connect has already released the failed connection and no thread runs yet, so throwing here
    // leaves nothing behind.
    if (!conn_) throw DbError(DbError::Kind::Busy, "cannot LISTEN on PostgreSQL: " + error_);
    thread_ = std::thread([this] { loop(); });
  }
  ~PgListener() override {
    // The order matters: the thread uses conn_ until it has been joined, so the connection is
    // closed last. The join waits for whatever the loop is doing, be it a poll of up to 500 ms, a
    // pause of up to 5 seconds, a connection attempt or a callback.
    stop_ = true;
    thread_.join();
    if (conn_) PQfinish(conn_);
  }

 private:
  // Leaves conn_ either listening on the channel or null with the reason in error_; the
  // constructor and loop test only conn_ to tell which.
  void connect() {
    if (conn_) PQfinish(conn_);
    conn_ = PQconnectdb(url_.c_str());
    if (PQstatus(conn_) == CONNECTION_OK) {
      // A channel name cannot be a bound parameter in LISTEN, so it is quoted as an identifier,
      // which also keeps its letter case.
      char* ident = PQescapeIdentifier(conn_, channel_.c_str(), channel_.size());
      const std::string sql = std::string("LISTEN ") + (ident ? ident : "\"\"");
      if (ident) PQfreemem(ident);
      PGresult* res = PQexec(conn_, sql.c_str());
      const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
      PQclear(res);
      if (ok && PQsetnonblocking(conn_, 1) == 0) return;
    }
    error_ = PQerrorMessage(conn_);
    PQfinish(conn_);
    conn_ = nullptr;
  }

  void loop() {
    int pause = 0;
    while (!stop_) {
      if (!conn_) {
        // The pauses run 250, 500, 1000, 2000, 4000 and then 5000 ms, since 250 << 5 is 8000 and
        // gets capped.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5000, 250 << pause)));
        if (stop_) break;
        connect();
        if (!conn_) {
          pause = std::min(pause + 1, 5);
          continue;
        }
        pause = 0;
        std::cerr << "quillet-server: change notices from PostgreSQL resumed\n";
        // PostgreSQL does not keep notices for a session that is gone. Calling this after LISTEN
        // is active leaves no hole: earlier changes fall under the gap, later ones arrive as
        // notices.
        onGap_();
      }
      pollfd fd{PQsocket(conn_), POLLIN, 0};
      const int n = ::poll(&fd, 1, 500);  // wakes twice a second to see whether to stop
      if (n < 0) continue;
      if (n > 0 && !PQconsumeInput(conn_)) {
        std::cerr << "quillet-server: lost PostgreSQL connection for change notices\n";
        PQfinish(conn_);
        conn_ = nullptr;
        continue;
      }
      // Runs after a poll timeout too, because libpq may already have queued notices while it read
      // the reply to LISTEN. The payload is copied before its note is freed, and an exception from
      // the callback is logged so that it does not end the thread.
      while (PGnotify* note = PQnotifies(conn_)) {
        std::string payload = note->extra ? note->extra : "";
        PQfreemem(note);
        try {
          onMessage_(payload);
        } catch (const std::exception& e) {
          std::cerr << "quillet-server: change notice failed: " << e.what() << "\n";
        }
      }
    }
  }

  std::string url_, channel_, error_;
  std::function<void(const std::string&)> onMessage_;
  std::function<void()> onGap_;
  PGconn* conn_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class PgDatabase final : public PooledDatabase {
 public:
  // The factory captures its own copy of url; the base class is initialised before url_, so the
  // move below cannot empty what the pool uses.
  PgDatabase(std::string url, std::size_t poolSize)
      : PooledDatabase([url] { return std::make_unique<PgConnection>(url); }, poolSize),
        url_(std::move(url)) {}

  std::unique_ptr<Listener> listen(const std::string& channel,
                                   std::function<void(const std::string&)> onMessage,
                                   std::function<void()> onGap) override {
    return std::make_unique<PgListener>(url_, channel, std::move(onMessage), std::move(onGap));
  }

  void migrate() override {
    // The lock must come before applyMigrations reads the version, and it belongs to the
    // transaction, so commit or rollback releases it without an explicit unlock.
    transaction([](Connection& c) {
      // Servers starting together migrate one after the other.
      c.query("SELECT pg_advisory_xact_lock(7351908)");
      applyMigrations(c);
    });
  }
  Dialect dialect() const override { return Dialect::Postgres; }
  void backupTo(const std::string&) override {
    throw std::runtime_error(
        "PostgreSQL databases are copied with pg_dump, e.g.: pg_dump --format=custom --file=FILE "
        "\"$DATABASE_URL\"");
  }

 private:
  std::string url_;
};

}  // namespace

std::unique_ptr<Database> openPostgres(const std::string& url, std::size_t poolSize) {
  return std::make_unique<PgDatabase>(url, poolSize);
}

}  // namespace quillet::server::store
