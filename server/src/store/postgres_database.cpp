// Shared backend: PostgreSQL through libpq, so several server processes can serve one database.
#include <libpq-fe.h>

#include <cstring>

#include "store/database.hpp"
#include "store/pool.hpp"
#include "store/schema.hpp"

namespace quillet::server::store {
namespace {

// One libpq session. The pool lends it to one thread at a time, so it has no lock of its own.
class PgConnection final : public Connection {
 public:
  explicit PgConnection(const std::string& url) {
    conn_ = PQconnectdb(url.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
      // libpq's message never holds the password; the URL itself is not repeated.
      std::string msg = PQerrorMessage(conn_);
      // The destructor does not run when a constructor throws, so the handle is freed here, after
      // its message has been copied. The exception then passes through ConnectionPool::take(),
      // which gives the slot back.
      PQfinish(conn_);
      conn_ = nullptr;
      throw DbError(DbError::Kind::Busy, "cannot connect to PostgreSQL: " + msg);
    }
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
  // Shared path of query() and exec(): rows are collected only when `rows` is not null, and the
  // return value is the affected row count.
  std::int64_t run(std::string_view sql, const std::vector<Value>& params, Rows* rows) {
    // libpq marks a link as bad only once using it fails. The statement that hits the break
    // throws, and the next call on this connection, often the ROLLBACK from transaction(),
    // reconnects here.
    if (PQstatus(conn_) != CONNECTION_OK) {
      PQreset(conn_);
      if (PQstatus(conn_) != CONNECTION_OK)
        throw DbError(DbError::Kind::Busy, "PostgreSQL connection lost");
    }
    // Sized up front so that `texts` never reallocates and the pointers into it stay valid until
    // the call. Strings are passed straight from `params`; a null value leaves its pointer null,
    // which libpq sends as SQL NULL.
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
    const std::string text(sql);
    // No parameter types are given, so the server infers them from the statement. The final 0 asks
    // for results as text, the form Row stores.
    PGresult* res = PQexecParams(conn_, text.c_str(), int(params.size()), nullptr, values.data(),
                                 nullptr, nullptr, 0);
    struct Clear {
      PGresult* r;
      ~Clear() { PQclear(r); }
    } clear{res};
    const auto status = PQresultStatus(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      // The SQLSTATE decides what transaction() does: 40001 (serialization failure) and 40P01
      // (deadlock) become Retry and a lost link becomes Busy, both of which run the whole callback
      // again. 23505, a unique violation, goes to the caller at once.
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
      for (int r = 0; r < n; ++r) {
        std::vector<std::optional<std::string>> cols(m);
        for (int c = 0; c < m; ++c)
          if (!PQgetisnull(res, r, c))
            cols[c] = std::string(PQgetvalue(res, r, c), PQgetlength(res, r, c));
        rows->emplace_back(std::move(cols));
      }
    }
    const char* affected = PQcmdTuples(res);
    // libpq gives the count as text: "3" after an UPDATE of three rows, and empty text for
    // statements such as BEGIN, which becomes 0.
    return affected && *affected ? std::stoll(affected) : 0;
  }

  PGconn* conn_ = nullptr;
};

class PgDatabase final : public PooledDatabase {
 public:
  PgDatabase(std::string url, std::size_t poolSize)
      : PooledDatabase([u = std::move(url)] { return std::make_unique<PgConnection>(u); },
                       poolSize) {}

  // The advisory lock lasts until the transaction ends, so a second server waits at it, then reads
  // the version the first one committed and finds nothing to do.
  void migrate() override {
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
};

}  // namespace

// No connection is opened here. The pool makes them on demand, so a wrong URL or an unreachable
// server first shows up at migrate().
std::unique_ptr<Database> openPostgres(const std::string& url, std::size_t poolSize) {
  return std::make_unique<PgDatabase>(url, poolSize);
}

}  // namespace quillet::server::store
