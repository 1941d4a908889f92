// Fuzz target: the sync server's request path without the network. Each input is one request,
//   METHOD SP TARGET ["!" to send a valid login] LF BODY
// run through admission and the application (route table, path shapes, JSON checks, shape
// checks, handlers over a real SQLite database). Besides crashes and sanitizer reports it stops
// on: a 500 (every failure a client can cause has its own 4xx), an API answer that is not a JSON
// envelope, and the JSON check accepting text the parser refuses or finding other members.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "api/app.hpp"
#include "util/json_spans.hpp"

using namespace quillet::server;
using json = nlohmann::json;

namespace {

struct Fixture {
  std::filesystem::path dir;
  std::unique_ptr<store::Database> db;
  Clock clock;
  std::unique_ptr<api::App> app;
  std::string token;

  Fixture() {
    char tmpl[] = "/tmp/quillet-fuzz-XXXXXX";
    dir = mkdtemp(tmpl);
    db = store::openSqlite(dir.string(), 2);
    db->migrate();
    api::AppConfig cfg;
    cfg.argon2.memoryKiB = 256;
    cfg.argon2.timeCost = 1;
    cfg.authPerMinute = 0;
    cfg.publicBase = "http://127.0.0.1:8787";
    app = std::make_unique<api::App>(cfg, *db, clock);
    http::Request reg{
        "POST",
        "/api/v1/vault/auth/register",
        "",
        "application/json",
        "127.0.0.1",
        "",
        R"({"username":"fuzzer","email":"fuzzer@example.org","password":"fuzz pass 1"})"};
    auto r = app->handle(reg);
    token = json::parse(r.body)["data"]["token"].get<std::string>();
    fixtureDir() = dir;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(fixtureDir(), ec);  // libFuzzer ends runs with exit()
    });
  }
  static std::filesystem::path& fixtureDir() {
    static std::filesystem::path d;
    return d;
  }
};

[[noreturn]] void fault(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz fault: %s: %.*s\n", what,
               int(std::min<std::size_t>(detail.size(), 400)), detail.data());
  std::abort();
}

// The streaming check and the parser agree, and the member spans are the parsed members.
void checkJsonAgreement(std::string_view text) {
  const JsonCheck check = checkJson(text);
  if (check != JsonCheck::Ok) return;
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded()) fault("checkJson accepted what the parser refuses", text);
  if (!parsed.is_object()) return;
  const auto spans = topLevelMemberSpans(text);
  if (spans.size() != parsed.size()) fault("member spans differ from the parsed members", text);
  for (const auto& [name, span] : spans) {
    auto it = parsed.find(name);
    if (it == parsed.end()) fault("a span under a name the parser does not have", name);
    if (json::parse(span, nullptr, false) != *it) fault("a span is not its member's text", span);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture* f = new Fixture();
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = in.find('\n');
  const std::string_view line = in.substr(0, nl);
  const std::string_view body =
      nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
  checkJsonAgreement(body);

  const std::size_t sp = line.find(' ');
  if (sp == std::string_view::npos) return 0;
  http::Request req;
  req.method = std::string(line.substr(0, sp));
  std::string_view target = line.substr(sp + 1);
  if (target.starts_with("!")) {
    target.remove_prefix(1);
    req.authorization = "Bearer " + f->token;
  }
  req.target = std::string(target);
  req.contentType = "application/json";
  req.remoteAddress = "127.0.0.1";
  req.body = std::string(body);

  http::Admission a = f->app->admit(req.method, req.target, req.authorization);
  http::Response res;
  if (a.refusal)
    res = std::move(*a.refusal);
  else if (req.body.size() > a.bodyLimit)
    return 0;  // the HTTP layer answers 413 itself
  else
    res = f->app->handle(req);
  if (res.status < 200 || res.status > 599) fault("status out of range", req.target);
  if (res.status == 500) fault("500 for a client's request", std::string(in));
  if (req.target.starts_with("/api/") && res.status != 204) {
    json env = json::parse(res.body, nullptr, false);
    if (!env.is_object() || !env.contains("success") || !env.contains("message") ||
        !env.contains("data"))
      fault("an API answer that is not an envelope", res.body);
    if (env["success"].get<bool>() != (res.status < 300)) fault("success disagrees", res.body);
  }
  return 0;
}
