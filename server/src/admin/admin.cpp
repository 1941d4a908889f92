/*
 * Carries out administrator commands given as a list of words: managing users and their sessions,
 * listing and restoring kept backups, and writing a database backup to a file. Adding a user is
 * handled first, since that name need not exist yet; the other verbs share one lookup that turns
 * the name into an id. Results go to standard output, prompts and errors to standard error. The
 * return value serves as an exit status: 0 for done, 1 for a refused request, 2 for wrong usage.
 */
#include "admin/admin.hpp"

#include <unistd.h>

#include <iostream>

#include "util/codec.hpp"
#include "util/text.hpp"

namespace quillet::server::admin {
namespace {

// Prompts only when a terminal is attached, so piped input works silently, and drops the '\r' of a
// CRLF line end. End of input gives an empty string, which the callers' length check refuses.
std::string readPassword(const char* prompt) {
  if (isatty(STDIN_FILENO)) std::cerr << prompt << std::flush;
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Compares the trimmed, lower-cased name with username_key, so " Alice " finds the user stored
// under "alice". Returns nullopt when there is no such user.
std::optional<std::string> userId(store::Database& db, const std::string& name) {
  auto rows = db.read([&](store::Connection& c) {
    return c.query("SELECT id FROM users WHERE username_key = $1",
                   {text::asciiLower(text::trim(name))});
  });
  if (rows.empty()) return std::nullopt;
  return rows[0].text(0);
}

int usage() {
  std::cerr
      << "usage: quillet-server user add NAME --email EMAIL [--phone PHONE]   (password on stdin)\n"
         "       quillet-server user reset-password NAME                     (password on stdin)\n"
         "       quillet-server user disable|enable|revoke-tokens NAME\n"
         "       quillet-server user backups NAME\n"
         "       quillet-server user restore-backup NAME VERSION\n";
  return 2;
}

}  // namespace

int userCommand(store::Database& db, const Clock& clock, const password::Params& argon2,
                const std::vector<std::string>& args) {
  if (args.size() < 2) return usage();
  const std::string& verb = args[0];
  const std::string& name = args[1];
  const std::int64_t now = clock.now();

  if (verb == "add") {
    std::string email, phone;
    // Flags and values are taken in pairs from index 2 on; the i + 1 bound keeps args[i + 1]
    // inside the list.
    for (std::size_t i = 2; i + 1 < args.size(); i += 2) {
      if (args[i] == "--email")
        email = text::asciiLower(text::trim(args[i + 1]));
      else if (args[i] == "--phone")
        phone = text::trim(args[i + 1]);
      else
        return usage();
    }
    const std::string username = text::trim(name);
    const std::size_t len = text::utf8Length(username);
    // A missing --email leaves the address empty, which contains no '@' and so ends in the usage
    // text as well. The name's length is counted in characters, 2 and 64 included.
    if (email.find('@') == std::string::npos || len == std::string::npos || len < 2 || len > 64)
      return usage();
    const std::string pw = readPassword("password: ");
    if (text::utf8Length(pw) < 6) {
      std::cerr << "password must have at least 6 characters\n";
      return 1;
    }
    // Hashing is slow by design, so it is done before the transaction opens.
    const std::string hash = password::hash(pw, argon2);
    try {
      db.transaction([&](store::Connection& c) {
        // The name is stored as typed next to its lower-case key. A missing phone becomes NULL,
        // not an empty string, because empty strings of two users would count as duplicates under
        // a unique constraint.
        c.exec(
            "INSERT INTO users (id, username, username_key, email, phone, password_hash, "
            "created_at) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7)",
            {codec::randomToken(16), username, text::asciiLower(username), email,
             phone.empty() ? store::Value(nullptr) : store::Value(phone), hash, now});
      });
    } catch (const store::DbError& e) {
      // A duplicate is an expected outcome and gets a message; any other database error goes on to
      // the caller.
      if (e.kind() != store::DbError::Kind::Unique) throw;
      std::cerr << "user name, e-mail or phone already taken\n";
      return 1;
    }
    std::cout << "added " << username << "\n";
    return 0;
  }

  auto id = userId(db, name);
  if (!id) {
    std::cerr << "no such user: " << name << "\n";
    return 1;
  }
  if (verb == "reset-password") {
    const std::string pw = readPassword("new password: ");
    if (text::utf8Length(pw) < 6) {
      std::cerr << "password must have at least 6 characters\n";
      return 1;
    }
    const std::string hash = password::hash(pw, argon2);
    // The new hash and the removal of the tokens are committed together, so no session from before
    // the reset outlives it.
    db.transaction([&](store::Connection& c) {
      c.exec("UPDATE users SET password_hash = $1 WHERE id = $2", {hash, *id});
      c.exec("DELETE FROM tokens WHERE user_id = $1", {*id});
    });
    std::cout << "password of " << name << " reset; its sessions ended\n";
  } else if (verb == "disable" || verb == "enable") {
    db.transaction([&](store::Connection& c) {
      c.exec("UPDATE users SET disabled = $1 WHERE id = $2",
             {std::int64_t(verb == "disable"), *id});
      // A disabled account's logins stay on record and are refused with the reason, so a
      // signed-in client learns why instead of being sent to log in again; enabling the account
      // ends them, so none of them comes back to life.
      if (verb == "enable") c.exec("DELETE FROM tokens WHERE user_id = $1", {*id});
    });
    std::cout << (verb == "disable" ? "disabled " : "enabled ") << name
              << (verb == "disable" ? "; its sessions ended\n" : "\n");
  } else if (verb == "revoke-tokens") {
    // The transaction hands back the lambda's result, here the number of deleted tokens.
    const auto n = db.transaction([&](store::Connection& c) {
      return c.exec("DELETE FROM tokens WHERE user_id = $1", {*id});
    });
    std::cout << "ended " << n << " session" << (n == 1 ? "" : "s") << " of " << name << "\n";
  } else if (verb == "backups") {
    // The current backup and the kept ones are merged into one list, newest version first. The
    // literal fifth column tells the two apart and is printed second.
    auto rows = db.read([&](store::Connection& c) {
      return c.query(
          "SELECT version, sha, item_count, updated_at, 'current' FROM backups WHERE user_id = $1 "
          "UNION ALL SELECT version, sha, item_count, updated_at, 'kept' FROM backup_versions "
          "WHERE user_id = $1 ORDER BY 1 DESC",
          {*id});
    });
    for (const auto& r : rows)
      std::cout << r.text(0) << "\t" << r.text(4) << "\t" << isoTime(r.integer(3)) << "\t"
                << r.text(2) << " items\t" << r.text(1) << "\n";
  } else if (verb == "restore-backup" && args.size() == 3) {
    const std::int64_t version = std::stoll(args[2]);
    // Restoring moves forward instead of turning the number back. With version 20 current and
    // version 15 requested, 20 is copied to the kept versions and the current row becomes 21 with
    // the content of 15.
    const bool ok = db.transaction([&](store::Connection& c) {
      auto old = c.query(
          "SELECT blob, sha, item_count, identity_count, client_version FROM backup_versions "
          "WHERE user_id = $1 AND version = $2",
          {*id, version});
      auto cur = c.query(
          "SELECT version FROM backups WHERE user_id = $1" + std::string(c.forUpdate()), {*id});
      // Covers both an unknown version and a user without a current backup. Nothing has been
      // written at this point.
      if (old.empty() || cur.empty()) return false;
      const std::int64_t next = cur[0].integer(0) + 1;
      // The current copy is kept as a version too, so a restore can itself be undone.
      c.exec(
          "INSERT INTO backup_versions (user_id, version, blob, sha, item_count, identity_count, "
          "client_version, updated_at) SELECT user_id, version, blob, sha, item_count, "
          "identity_count, "
          "client_version, updated_at FROM backups WHERE user_id = $1",
          {*id});
      c.exec(
          "UPDATE backups SET version = $2, blob = $3, sha = $4, item_count = $5, identity_count = "
          "$6, "
          "client_version = $7, updated_at = $8 WHERE user_id = $1",
          {*id, next, old[0].text(0), old[0].text(1), old[0].integer(2), old[0].integer(3),
           old[0].text(4), clock.nowMs()});
      // Prunes the oldest copies: when next is 21, versions up to 10 go and 11 to 20 stay, so at
      // most ten are kept.
      c.exec("DELETE FROM backup_versions WHERE user_id = $1 AND version <= $2", {*id, next - 11});
      return true;
    });
    if (!ok) {
      std::cerr << "no such kept version\n";
      return 1;
    }
    std::cout << "restored version " << version << "\n";
  } else {
    // Reached by unknown verbs and by restore-backup with the wrong number of arguments.
    return usage();
  }
  return 0;
}

int backupCommand(store::Database& db, const std::string& file) {
  db.backupTo(file);
  std::cout << "wrote " << file << "\n";
  return 0;
}

}  // namespace quillet::server::admin
