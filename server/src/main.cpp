// quillet-server: the sync server program (serve, administrator commands, backups).
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "admin/admin.hpp"
#include "api/app.hpp"
#include "http/server.hpp"
#include "store/database.hpp"
#include "util/address.hpp"
#include "util/text.hpp"

#ifndef QUILLET_VERSION
// Must stay a string literal: kUsage joins it to its neighbours by literal concatenation, so a
// bare number or a variable would not compile there.
#define QUILLET_VERSION "0"
#endif

namespace {

using namespace quillet::server;

constexpr const char* kUsage = R"(quillet-server )" QUILLET_VERSION R"( - Quillet sync server

usage:
  quillet-server serve [--listen HOST:PORT] [--data DIR | --database URL]
                       [--registration open|closed] [--public-base URL] [--plugin-centre DIR]
                       [--tls-cert FILE --tls-key FILE] [--threads N] [--workers N]
                       [--max-connections N] [--max-connections-per-address N]
                       [--memory-budget MIB] [--request-timeout SECONDS] [--auth-limit N]
                       [--trusted-proxy CIDR[,CIDR...]] [--login-backoff on|off]
                       [--max-streams N] [--max-streams-per-account N] [--event-ping SECONDS]
                       [--stream-recheck SECONDS]
  quillet-server user add|reset-password|disable|enable|revoke-tokens|backups|restore-backup NAME ...
  quillet-server backup FILE

Every flag can also be given as an environment variable QUILLET_SERVER_<NAME>, e.g.
QUILLET_SERVER_DATABASE=postgresql://... ; a flag on the command line wins.
Defaults: --listen 127.0.0.1:8787, --data server-data (SQLite file quillet.db inside).
)";

// Flags that take a value; the names also give the environment variables.
const std::set<std::string> kFlags{"listen",
                                   "data",
                                   "database",
                                   "registration",
                                   "public-base",
                                   "plugin-centre",
                                   "tls-cert",
                                   "tls-key",
                                   "threads",
                                   "workers",
                                   "max-connections",
                                   "request-timeout",
                                   "auth-limit",
                                   "test-clock",
                                   "argon2-memory",
                                   "max-connections-per-address",
                                   "memory-budget",
                                   "trusted-proxy",
                                   "login-backoff",
                                   "max-streams",
                                   "max-streams-per-account",
                                   "event-ping",
                                   "stream-recheck"};

// Flags without a value.
const std::set<std::string> kSwitches{"create", "help"};
// Flags of the administrator verbs, passed on to them as written.
const std::set<std::string> kUserFlags{"email", "phone"};

// The defaults quoted in this text are written by hand. The values that count are the fallbacks in
// serve(), so change both together.
constexpr const char* kServeHelp = R"(usage: quillet-server serve [flags]

Runs the sync server until SIGINT or SIGTERM.
  --listen HOST:PORT            address to listen on (default 127.0.0.1:8787)
  --data DIR                    SQLite database folder (default server-data)
  --database URL                PostgreSQL instead: postgresql://user@host/name
  --registration open|closed    whether anyone may register (default open)
  --public-base URL             the address users reach the server at (share links)
  --plugin-centre DIR           serve a plugin centre folder
  --tls-cert FILE --tls-key FILE
                                HTTPS only, with this certificate chain and key
  --threads N, --workers N      network threads, request workers
  --max-connections N           open connections at most
  --max-connections-per-address N
                                open connections per client address (default 256, 0: no cap)
  --memory-budget MIB           request and answer bytes held at once (default 256)
  --request-timeout SECONDS     time for one request (default 10)
  --auth-limit N                logins and registrations per address and minute (default 30)
  --login-backoff on|off        growing delays after wrong passwords (default on)
  --trusted-proxy CIDR[,CIDR]   reverse proxies whose X-Forwarded-For names the client
  --max-streams N               live-sync event streams open at most (default: three
                                quarters of --max-connections)
  --max-streams-per-account N   live-sync streams per account (default 20, 0: no cap)
  --event-ping SECONDS          keep-alive comment on each event stream (default 25)
  --stream-recheck SECONDS      how often open event streams' logins are checked again (default 60)
)";

// NAME, VERB and the flags of the verb all reach admin::userCommand through Options::positional;
// only --data, --database, --create and the other common flags are taken out by parse().
constexpr const char* kUserHelp =
    R"(usage: quillet-server user VERB NAME [flags] [--data DIR | --database URL] [--create]

  add NAME --email EMAIL [--phone PHONE]   add an account (password on standard input)
  reset-password NAME                      set a new password (standard input); ends its sessions
  disable NAME | enable NAME               stop or allow logins; disabling ends its sessions
  revoke-tokens NAME                       end every session of the account
  backups NAME                             list the current and the kept backups
  restore-backup NAME VERSION              make a kept backup the current one

A --data folder without a database is refused (a mistyped path would silently start an empty
one); --create makes the database there.
)";

constexpr const char* kBackupHelp =
    R"(usage: quillet-server backup FILE [--data DIR | --database URL] [--create]

Writes a consistent copy of the SQLite database to FILE (never overwrites it).
)";

// Result of parse(), read by every command. Values stay text until get() or number() asks for
// them, so a bad number is reported only by a command that uses it.
struct Options {
  // Keyed by flag name without the dashes. A later write replaces an earlier one, so a repeated
  // flag keeps its last value.
  std::map<std::string, std::string> flags;
  std::set<std::string> switches;
  // Order matters: for the user command this also holds that verb's own flags, so "user add ann
  // --email X" gives add, ann, --email, X.
  std::vector<std::string> positional;
  // The fallback stands in only for a flag that is absent. One given as "--name=" is present with
  // empty text and returns that.
  std::string get(const std::string& name, const std::string& fallback = "") const {
    auto it = flags.find(name);
    return it == flags.end() ? fallback : it->second;
  }
  // Reads a flag as a decimal number within lo..hi, both included, and throws otherwise. The
  // fallback is returned as it is, without the range check.
  long number(const std::string& name, long fallback, long lo, long hi) const {
    auto v = get(name);
    // Unlike get(), an empty value counts as not given here: "--threads=" yields the fallback.
    if (v.empty()) return fallback;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    // A leftover character means the text was not wholly a number: "10x" stops at x and is
    // refused. A value too large for long is clamped by strtol to the type's limit, which then
    // fails the range test.
    if (*end || n < lo || n > hi)
      throw std::runtime_error("--" + name + " must be a number from " + std::to_string(lo) +
                               " to " + std::to_string(hi));
    return n;
  }
};

// `userFlags`: the administrator verbs' own flags stay positional for them; any other unknown
// flag is an error.
Options parse(int argc, char** argv, int from, bool userFlags) {
  Options o;
  // The environment is read first so that the command line, handled below, overwrites it.
  for (const auto& name : kFlags) {
    std::string env = "QUILLET_SERVER_";
    // Builds the variable name from the flag: "max-streams" becomes QUILLET_SERVER_MAX_STREAMS.
    // The cast is needed because toupper is undefined for negative char values.
    for (char c : name) env += c == '-' ? '_' : char(std::toupper(static_cast<unsigned char>(c)));
    // A variable that is set but empty is ignored, so it can't displace a default with empty text.
    if (const char* v = std::getenv(env.c_str()); v && *v) o.flags[name] = v;
  }
  for (int i = from; i < argc; ++i) {
    std::string a = argv[i];
    if (a.starts_with("--")) {
      std::string name = a.substr(2), value;
      if (auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
      } else if (kFlags.contains(name)) {
        // The next argument is taken as the value whatever it looks like, even if it starts with
        // dashes: "--data --create" names a folder called --create. Advancing i keeps it from
        // being parsed again.
        if (i + 1 >= argc) throw std::runtime_error("--" + name + " needs a value");
        value = argv[++i];
      }
      // Tested against the whole argument because name has already lost its '=' part. "--create=1"
      // therefore is no switch and falls through to the unknown-flag error.
      if (kSwitches.contains(name) && a.find('=') == std::string::npos) {
        o.switches.insert(name);
        continue;
      }
      if (!kFlags.contains(name)) {
        if (userFlags && kUserFlags.contains(name)) {
          // Pushed whole, with any "=value" still attached. If the value is a separate argument,
          // the next round adds it as an ordinary positional, right behind its flag.
          o.positional.push_back(a);
          continue;
        }
        throw std::runtime_error("unknown flag " + a + " (see --help)");
      }
      o.flags[name] = value;
    } else if (a == "-h") {
      o.switches.insert("help");
    } else {
      o.positional.push_back(a);
    }
  }
  return o;
}

// Administrator verbs work on an existing database: a mistyped --data would otherwise create an
// empty one and report success. --create allows making it.
void requireDatabase(const Options& o) {
  // A PostgreSQL URL has no local file to look for, so the check covers SQLite folders only.
  if (!o.get("database").empty() || o.switches.contains("create")) return;
  // Same default folder as in openDatabase(); if the two differed, the check would look at one
  // place and the command would open another.
  const std::filesystem::path dir = o.get("data", "server-data");
  if (!std::filesystem::exists(dir / "quillet.db"))
    throw std::runtime_error("no database in " + dir.string() +
                             " (check --data, or add --create to make one)");
}

// Opens the backend the flags select, with at most `pool` connections, and sets `description` to
// text fit for the startup line. The schema is not touched here: callers run migrate() next.
std::unique_ptr<store::Database> openDatabase(const Options& o, std::size_t pool,
                                              std::string& description) {
  const std::string url = o.get("database");
  if (!url.empty()) {
    if (!url.starts_with("postgresql://") && !url.starts_with("postgres://"))
      throw std::runtime_error("--database must be a postgresql:// URL");
    // Asked without the default folder, so only a --data really given conflicts. It may come from
    // the environment too; an empty "--data=" on the command line cancels that.
    if (!o.get("data").empty())
      throw std::runtime_error("give either --data or --database, not both");
    description = "PostgreSQL";  // the URL may hold a password: never printed
    return store::openPostgres(url, pool);
  }
  const std::string dir = o.get("data", "server-data");
  description = "SQLite in " + dir;
  return store::openSqlite(dir, pool);
}

// Used by both serve and the user command, so the same flags give the same hashing cost whichever
// of them handles a password. The accepted range, 1024 to 4194304 KiB, is 1 MiB to 4 GiB.
password::Params argon2Params(const Options& o) {
  password::Params p;
  p.memoryKiB = std::uint32_t(o.number("argon2-memory", p.memoryKiB, 1024, 4 * 1024 * 1024));
  return p;
}

// Lifts the soft limit on open files to the hard one, which needs no privilege. A failure is not
// reported; serve() reads the limit again afterwards and works with what it finds.
void raiseDescriptorLimit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

// Turns the flags into server and app settings, then builds clock, database, app and server in
// that order. Locals are destroyed in reverse, so the server, whose handler and periodic tasks use
// the app, goes first, and the database outlives the app that was given a reference to it.
int serve(const Options& o) {
  http::ServerOptions so;
  const std::string listen = o.get("listen", "127.0.0.1:8787");
  // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:9000"
  // gives host "[::1]" and port 9000. The brackets are then stripped, leaving "::1".
  const auto colon = listen.rfind(':');
  if (colon == std::string::npos) throw std::runtime_error("--listen must be HOST:PORT");
  so.host = listen.substr(0, colon);
  if (so.host.size() > 2 && so.host.front() == '[' && so.host.back() == ']')
    so.host = so.host.substr(1, so.host.size() - 2);
  so.port = static_cast<unsigned short>(
      Options{{{"p", listen.substr(colon + 1)}}, {}}.number("p", 8787, 0, 65535));
  so.ioThreads = int(o.number("threads", 2, 1, 64));
  so.workers = int(o.number("workers", 8, 1, 256));
  so.requestTimeout = std::chrono::seconds(o.number("request-timeout", 10, 1, 3600));
  so.tlsCert = o.get("tls-cert");
  so.tlsKey = o.get("tls-key");
  if (so.tlsCert.empty() != so.tlsKey.empty())
    throw std::runtime_error("--tls-cert and --tls-key go together");

  // Has to come before the limit is read below, as the connection cap is derived from it.
  raiseDescriptorLimit();
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  // With a limit of 1024 and 8 workers this is 1024 - 64 - 8 = 952, which becomes the default
  // connection cap and the highest one accepted. With a much larger limit the default stops at
  // 10000, though the flag may ask for more.
  const long fdRoom = long(lim.rlim_cur) - 64 - so.workers;  // room for database files and sockets
  so.maxConnections =
      std::size_t(o.number("max-connections", std::min<long>(10000, std::max<long>(16, fdRoom)), 1,
                           std::max<long>(1, fdRoom)));

  so.maxPerAddress = std::size_t(o.number("max-connections-per-address", 256, 0, 1000000));
  // Given in MiB, kept in bytes: 256 becomes 268435456.
  so.memoryBudget = std::size_t(o.number("memory-budget", 256, 32, 1024 * 1024)) * 1024 * 1024;
  // Event streams stay open: they may not take every connection from ordinary requests.
  so.maxEventStreams = std::size_t(
      o.number("max-streams", long(so.maxConnections * 3 / 4), 0, long(so.maxConnections)));
  so.eventPing = std::chrono::seconds(o.number("event-ping", 25, 1, 3600));

  api::AppConfig cfg;
  cfg.streamsPerAccount = std::size_t(o.number("max-streams-per-account", 20, 0, 100000));
  const std::string reg = o.get("registration", "open");
  if (reg != "open" && reg != "closed")
    throw std::runtime_error("--registration must be open or closed");
  cfg.registrationOpen = reg == "open";
  cfg.pluginCentreDir = o.get("plugin-centre");
  cfg.argon2 = argon2Params(o);
  cfg.authPerMinute = int(o.number("auth-limit", 30, 0, 1000000));
  const std::string backoff = o.get("login-backoff", "on");
  if (backoff != "on" && backoff != "off")
    throw std::runtime_error("--login-backoff must be on or off");
  cfg.backoff = backoff == "on";
  const std::string proxies = o.get("trusted-proxy");
  // Walks a view over `proxies`, which must therefore stay alive and unchanged during the loop.
  // Each round cuts off one item; the last has no comma and leaves the view empty, which ends the
  // loop.
  for (std::string_view list = proxies; !list.empty();) {
    const auto comma = list.find(',');
    const std::string item = text::trim(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    // Empty items, as from a doubled comma, are skipped, while an unreadable range stops the
    // start.
    if (item.empty()) continue;
    auto range = address::parseRange(item);
    if (!range) throw std::runtime_error("--trusted-proxy: not an address range: " + item);
    cfg.trustedProxies.push_back(*range);
  }
  // Captures its own copy of the ranges, so the predicate doesn't depend on the lifetime of cfg.
  so.exemptFromCap = [proxies = cfg.trustedProxies](const std::string& a) {
    return address::inAny(proxies, a);
  };

  Clock clock(o.get("test-clock"));
  if (clock.testable())
    std::cerr << "quillet-server: test clock enabled (" << o.get("test-clock") << ")\n";

  std::string description;
  // One connection more than there are workers: 8 workers get 9, so each can hold one and one is
  // left over. A further taker waits in the pool.
  auto db = openDatabase(o, std::size_t(so.workers) + 1, description);
  // Runs before the app is built, so no request or periodic task meets an old schema.
  db->migrate();

  api::App app(cfg, *db, clock);
  app.events().start();
  api::App* appPtr = &app;
  http::Server server(so, app);
  // Binding comes before the public base is worked out and before the startup line, since both
  // need the real port. Requests are served only from run() on.
  const unsigned short port = server.listen();
  const std::string scheme = so.tlsCert.empty() ? "http" : "https";
  // Puts back the brackets an IPv6 address needs inside a URL, where the port's colon would
  // otherwise be ambiguous.
  std::string hostText = so.host.find(':') != std::string::npos ? "[" + so.host + "]" : so.host;
  std::string base = o.get("public-base", scheme + "://" + hostText + ":" + std::to_string(port));
  while (!base.empty() && base.back() == '/') base.pop_back();
  app.setPublicBase(base);  // known only after binding when the system chose the port
  server.every(std::chrono::hours(1), [appPtr] { appPtr->purge(); });
  server.every(std::chrono::seconds(o.number("stream-recheck", 60, 1, 3600)),
               [appPtr] { appPtr->closeRevokedStreams(); });
  // std::endl flushes, so a program reading this through a pipe sees the line, with the port
  // actually bound, before run() blocks.
  std::cout << "quillet-server " << QUILLET_VERSION << " listening on " << scheme << "://"
            << hostText << ":" << port << " (" << description << ", registration " << reg << ")"
            << std::endl;
  server.run();
  return 0;
}

}  // namespace

// Exit codes: 0 for success and help, 2 for a missing or unknown command or a wrong backup
// argument count, 1 for any std::exception. The user and backup commands otherwise return what
// their admin function returns.
int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    std::cout << kUsage;
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  if (command == "--version") {
    std::cout << QUILLET_VERSION << "\n";
    return 0;
  }
  try {
    // Checked before parse(), so a mistyped command is reported as such and not as a complaint
    // about its flags.
    if (command != "serve" && command != "user" && command != "backup") {
      std::cerr << "quillet-server: unknown command " << command << "\n" << kUsage;
      return 2;
    }
    Options o = parse(argc, argv, 2, command == "user");
    // Answered before any database is looked for or opened, so "user --help" works in any folder.
    if (o.switches.contains("help")) {
      std::cout << (command == "serve" ? kServeHelp : command == "user" ? kUserHelp : kBackupHelp);
      return 0;
    }
    if (command == "serve") {
      if (!o.positional.empty())
        throw std::runtime_error("serve takes no argument " + o.positional[0]);
      if (o.switches.contains("create"))
        throw std::runtime_error("--create is for user and backup");
      return serve(o);
    }
    std::string description;
    if (command == "user") {
      // Must precede openDatabase(), while the missing file can still be noticed.
      requireDatabase(o);
      // A pool of one is enough for work done step by step. Code run on it must not ask for a
      // second connection while holding the first, because take() would wait forever.
      auto db = openDatabase(o, 1, description);
      db->migrate();
      return admin::userCommand(*db, Clock(o.get("test-clock")), argon2Params(o), o.positional);
    }
    if (command == "backup") {
      if (o.positional.size() != 1) {
        std::cerr << "usage: quillet-server backup FILE\n";
        return 2;
      }
      requireDatabase(o);
      auto db = openDatabase(o, 1, description);
      db->migrate();
      return admin::backupCommand(*db, o.positional[0]);
    }
    return 2;
  } catch (const std::exception& e) {
    // Option errors, refused database paths and DbError all derive from std::exception and end
    // here as one line on standard error.
    std::cerr << "quillet-server: " << e.what() << "\n";
    return 1;
  }
}
