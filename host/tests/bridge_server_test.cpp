#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "command_output.h"
#include "base/clock.h"
#include "platform/linux/tcp_peer.h"
#include "requirements.h"
#include "base/crypto.h"
#include "integrations/bridge_pairing.h"
#include "integrations/bridge_server.h"
#include "commands/command.h"
#include "integrations/totp.h"

namespace quillet {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kT0 = 1'765'000'000'000ULL;
base::ManualClock fake_now{kT0};

std::uint16_t server_port() {
  static const std::uint16_t port = [] {
    auto fd = bridge::bind_listener(0);  // the product binds 37892; tests take any free port
    if (!fd) return std::uint16_t{0};
    std::thread(bridge::serve_forever, *fd).detach();
    return bridge::bound_port(*fd);
  }();
  return port;
}

int connect_server() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(server_port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Sends the bytes as they stand and returns everything the server answers before closing.
std::string exchange(const std::string& request) {
  int fd = connect_server();
  if (fd < 0) return "connect failed";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string out = read_all(fd);
  close(fd);
  return out;
}

struct Reply {
  std::string status, head;
  json body;
};

Reply parse_reply(const std::string& raw) {
  Reply r;
  auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return r;
  r.head = raw.substr(0, end + 4);
  r.status = raw.substr(0, raw.find("\r\n"));
  r.body = json::parse(raw.substr(end + 4), nullptr, false);
  return r;
}

std::string get_request(const std::string& target, const std::string& extra_headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra_headers + "\r\n";
}

json poll(const std::string& query = "", const std::string& origin_header = "") {
  return parse_reply(exchange(get_request("/api/ql-bridge/poll" + query, origin_header))).body;
}

Reply ack(const std::string& body, const std::string& extra_headers = "") {
  return parse_reply(exchange(
      "POST /api/ql-bridge/ack HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
      extra_headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
}

std::vector<std::string> hosts_of(const json& poll_body) {
  std::vector<std::string> out;
  for (const auto& h : poll_body["handoffs"]) out.push_back(h["host"]);
  return out;
}

json handoff(json args) {
  if (!args.contains("focusBrowser")) args["focusBrowser"] = false;
  auto r = dispatch_command("dispatch_extension_handoff", args);
  EXPECT_TRUE(r.has_value()) << r.error();
  return r.value_or(json());
}

json status() { return dispatch_command("get_extension_bridge_status", json::object()).value(); }

json command(const char* name, json args = json::object()) {
  auto r = dispatch_command(name, std::move(args));
  EXPECT_TRUE(r.has_value()) << name << ": " << r.error();
  return r.value_or(json());
}

Reply post(const std::string& path, const std::string& body, const std::string& extra = "") {
  return parse_reply(exchange(
      "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
      extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
}

// The extension's side of the paired channel, written from the wire format.
struct PairedClient {
  std::string id, code, ext_public, host_public;
  bridge::pairing::Keys keys;

  static PairedClient start(const std::string& name = "Chromium 测试") {
    PairedClient c;
    auto own = bridge::pairing::generate_key();
    EXPECT_TRUE(own.has_value());
    c.ext_public = own->public_key;
    Reply r = post("/api/ql-bridge/pair",
                   json{{"name", name}, {"publicKey", base::base64_encode(c.ext_public)}}.dump(),
                   "Origin: chrome-extension://jbilfpbgfgkccajaaehanapdkhobcblm\r\n");
    EXPECT_EQ(r.status, "HTTP/1.1 200 OK");
    c.id = r.body.value("requestId", "");
    c.host_public = base::base64_decode(r.body.value("publicKey", "")).value_or("");
    auto secret = bridge::pairing::shared_secret(*own, c.host_public);
    EXPECT_TRUE(secret.has_value());
    c.keys = bridge::pairing::derive_keys(secret.value_or(""), c.ext_public, c.host_public);
    c.code = bridge::pairing::pairing_code(c.ext_public, c.host_public);
    return c;
  }

  json envelope(const std::string& method, const std::string& path, const std::string& body,
                std::uint64_t ts = 0) const {
    const std::string t = std::to_string(ts ? ts : bridge::now_ms());
    const std::string nonce = base::base64url_encode(base::random_bytes(16).value());
    const std::string text = "quillet-bridge request\n" + method + "\n" + path + "\n" + t + "\n" +
                             nonce + "\n" + body + "\n";
    return {{"pair", id},
            {"ts", t},
            {"nonce", nonce},
            {"method", method},
            {"path", path},
            {"body", body},
            {"mac", base::base64url_encode(base::hmac_sha256(keys.mac, text))}};
  }

  // Sends an envelope; the inner answer when the MAC of the answer holds, else {"refused": status}.
  json send(const json& env) const {
    Reply r = post("/api/ql-bridge/secure", env.dump());
    if (r.status != "HTTP/1.1 200 OK") return {{"refused", r.status}, {"error", r.body["error"]}};
    const json& b = r.body;
    const std::string text = "quillet-bridge answer\n" + b.value("status", "") + "\n" +
                             b.value("reply", "") + "\n" + b.value("ts", "") + "\n" +
                             b.value("nonce", "") + "\n" + b.value("body", "") + "\n";
    auto mac = base::base64url_decode(b.value("mac", ""));
    EXPECT_TRUE(mac && *mac == base::hmac_sha256(keys.mac, text)) << r.body.dump();
    EXPECT_EQ(b.value("reply", ""), env["nonce"]);
    const std::string sealed = b.value("body", "");
    const auto dot = sealed.find('.');
    auto iv = base::base64_decode(sealed.substr(0, dot));
    auto box = base::base64_decode(sealed.substr(dot + 1));
    auto plain =
        base::aes_gcm_decrypt(keys.enc, iv.value_or(""), b.value("reply", ""), box.value_or(""));
    EXPECT_TRUE(plain.has_value());
    return json::parse(plain.value_or("null"));
  }
  json call(const std::string& method, const std::string& path,
            const std::string& body = "") const {
    return send(envelope(method, path, body));
  }
  json poll(const std::string& query = "") const {
    return call("GET", "/api/ql-bridge/poll" + query);
  }
  json ack(const json& body) const { return call("POST", "/api/ql-bridge/ack", body.dump()); }
};

// Pairs through the app's commands, as the page does when the user accepts.
PairedClient paired(const std::string& name = "Chromium 测试") {
  PairedClient c = PairedClient::start(name);
  EXPECT_EQ(command("answer_extension_pairing", {{"id", c.id}, {"accept", true}}), true);
  return c;
}

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(server_port(), 0);
    if (const char* d = getenv("DISPLAY")) saved_display_ = d;
    unsetenv("DISPLAY");  // browser activation must not reach a real desktop
    fake_now.set_ms(kT0);
    base::set_process_clock(&fake_now);
    bridge::reset_state_for_testing();
    bridge::pairing::reset_for_testing();
    dir_ = std::filesystem::temp_directory_path() /
           ("ql-bridge-test-" + std::to_string(getpid()) + "-" + base::random_hex(4));
    std::filesystem::create_directories(dir_);
    bridge::pairing::ensure_loaded(dir_ / bridge::pairing::kFileName);
  }
  void TearDown() override {
    base::set_process_clock(nullptr);
    bridge::reset_state_for_testing();
    bridge::pairing::reset_for_testing();
    std::filesystem::remove_all(dir_);
    if (!saved_display_.empty()) setenv("DISPLAY", saved_display_.c_str(), 1);
  }
  std::string saved_display_;
  std::filesystem::path dir_;
};

const char* kHeaders =
    "Content-Type: application/json; charset=utf-8\r\n"
    "Access-Control-Allow-Origin: *\r\n"
    "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
    "Access-Control-Allow-Headers: Content-Type\r\n"
    "Access-Control-Allow-Private-Network: true\r\n"
    "Cache-Control: no-store\r\n";

TEST_F(Bridge, AnswersEveryRouteByteExact) {
  const std::string health = R"({"ok":true,"desktopVersion":")" QUILLET_VERSION R"("})";
  const std::string missing = R"({"ok":false,"error":"not_found"})";
  auto full = [](const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\n" + kHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
  };
  auto full_public = [&](const std::string& status, const std::string& body) {
    std::string answer = full(status, body);
    const std::string pna = "Access-Control-Allow-Private-Network: true\r\n";
    return answer.replace(answer.find(pna), pna.size(), "");
  };
  const std::pair<std::string, std::string> cases[] = {
      {get_request("/health"), full("200 OK", health)},
      {get_request("/api/ql-bridge/status?x=1"), full("200 OK", health)},
      {"get /health HTTP/1.1\r\n\r\n", full("200 OK", health)},
      {get_request("/health", "Origin: null\r\n"), full_public("200 OK", health)},
      // A page with nothing waiting for it gets no allowance to reach a loopback server.
      {"OPTIONS /anything/at/all HTTP/1.1\r\nOrigin: https://x.test\r\n\r\n",
       full_public("204 No Content", "")},
      {"options /api/ql-bridge/poll HTTP/1.1\r\n\r\n", full("204 No Content", "")},
      {"HEAD /api/ql-bridge/poll HTTP/1.1\r\n\r\n", full("404 Not Found", missing)},
      {"POST /api/ql-bridge/poll HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
       full("404 Not Found", missing)},
      {"GET /api/ql-bridge/ack HTTP/1.1\r\n\r\n", full("404 Not Found", missing)},
      {get_request("/health/"), full("404 Not Found", missing)},
      {"GET\r\n\r\n", full("404 Not Found", missing)},
      {"POST /api/ql-bridge/ack HTTP/1.1\r\nContent-Length: 8\r\n\r\nnot json",
       full("200 OK", R"({"ok":true})")},
  };
  for (const auto& [request, expected] : cases) EXPECT_EQ(exchange(request), expected) << request;
  EXPECT_EQ(status()["extension_online"], false);  // none of these was a sign of life
}

TEST_F(Bridge, CurlSeesTheSameServer) {
  const std::string base =
      "curl -s -i --max-time 5 http://127.0.0.1:" + std::to_string(server_port());
  auto run = testing_env::command_output;
  EXPECT_EQ(run(base + "/api/ql-bridge/poll?extVer=9.9.9 -o /dev/null -w '%{http_code}'"), "200");
  const std::string options = run(base + "/api/ql-bridge/poll -X OPTIONS");
  EXPECT_TRUE(options.starts_with("HTTP/1.1 204 No Content\r\n")) << options;
  EXPECT_NE(options.find("Content-Length: 0\r\n"), std::string::npos);
  EXPECT_EQ(run(base + "/api/ql-bridge/poll -I -o /dev/null -w '%{http_code}'"), "404");  // HEAD
  EXPECT_EQ(run(base + "/api/ql-bridge/poll -H 'Origin: null' -o /dev/null -w '%{http_code}'"),
            "404");
}

TEST_F(Bridge, HandoffCarriesItsFieldsAndAFreshId) {
  handoff({{"url", "  https://Login.Example.com/signin?next=1  "},
           {"username", "ana"},
           {"password", "pw 密码"},
           {"totp", " 123456 "},
           {"mode", "launch"}});
  fake_now.set_ms(kT0 + 5);
  handoff({{"url", "https://other.test"}, {"mode", "something else"}, {"autoSubmit", false}});
  json body = poll();
  ASSERT_EQ(body["handoffs"].size(), 2u);
  const json& h = body["handoffs"][0];
  EXPECT_TRUE(std::regex_match(h["id"].get<std::string>(),
                               std::regex("ql_1_" + std::to_string(kT0) + "_[0-9a-f]{8}")));
  EXPECT_EQ(h["url"], "https://Login.Example.com/signin?next=1");
  EXPECT_EQ(h["host"], "login.example.com");
  EXPECT_EQ(h["username"], "ana");
  EXPECT_EQ(h["password"], "pw 密码");
  EXPECT_EQ(h["totp"], "123456");
  EXPECT_EQ(h["mode"], "launch");
  EXPECT_EQ(h["autoSubmit"], true);
  EXPECT_EQ(h["expiresMs"], kT0 + 60000);
  const json& second = body["handoffs"][1];
  EXPECT_TRUE(std::regex_match(second["id"].get<std::string>(),
                               std::regex("ql_2_" + std::to_string(kT0 + 5) + "_[0-9a-f]{8}")));
  EXPECT_EQ(second["mode"], "launch");
  EXPECT_EQ(second["autoSubmit"], false);
  EXPECT_EQ(second["totp"], "");
  EXPECT_EQ(body["ok"], true);
  EXPECT_EQ(body["desktopVersion"], QUILLET_VERSION);
  EXPECT_EQ(body["suppressFloatingUntilMs"], 0);
}

TEST_F(Bridge, OneTimeCodeFromCodeUriOrSecret) {
  const std::string secret = "JBSWY3DPEHPK3PXP";
  const std::pair<std::string, std::string> cases[] = {
      {"654321", "654321"},
      {"1234", "1234"},
      {"otpauth://totp/Site:ana?issuer=Site&Secret=" + secret + "&period=30", "now"},
      {"OTPAUTH://totp/x?secret=jbsw-y3dp-ehpk-3pxp", "now"},
      {"jbsw y3dp ehpk 3pxp", "now"},
      {"12345678901", ""},  // too long for a code, and not base32
      {"not base32!", ""},
      {"otpauth://totp/x?issuer=1", ""},  // no secret: the whole text is not base32 either
  };
  for (const auto& [input, expected] : cases) {
    const auto before = totp::code_now(secret).value();
    const std::string code = bridge::one_time_code(input);
    const auto after = totp::code_now(secret).value();
    if (expected == "now")
      EXPECT_TRUE(code == before || code == after) << input << " -> " << code;
    else
      EXPECT_EQ(code, expected) << input;
  }
}

TEST_F(Bridge, NormalisesHosts) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://user:secret@WWW.Example.COM:8443/path/x?q=1#frag", "example.com"},
      {"http://[2001:DB8::1]:8080/login", "[2001:db8::1]"},
      {"example.org/login", "example.org"},
      {"https://a@b@c.test", "c.test"},
      {"https://www.www.twice.test", "www.twice.test"},
      {"localhost:3000", "localhost"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(bridge::normalise_host(in), out) << in;
}

TEST_F(Bridge, ClashRulesKeepOnePendingFillAndOneLaunchPerSite) {
  handoff({{"url", "https://example.com/a"}, {"username", "first"}});
  handoff({{"url", "https://www.EXAMPLE.com/b"}, {"username", "second"}});  // same site: replaces
  handoff({{"url", "https://other.test"}, {"username", "other"}});          // different site: kept
  handoff({{"url", ""}, {"username", "no host 1"}});
  handoff({{"url", ""}, {"username", "no host 2"}});  // empty hosts never clash
  handoff({{"url", "https://example.com"}, {"mode", "fill_active_tab"}, {"username", "fill 1"}});
  handoff({{"url", "https://elsewhere.test"}, {"mode", "fill_active_tab"}, {"username", "fill 2"}});
  std::vector<std::string> users;
  const json body = poll();
  for (const auto& h : body["handoffs"]) users.push_back(h["username"]);
  EXPECT_EQ(users,
            (std::vector<std::string>{"second", "other", "no host 1", "no host 2", "fill 2"}));
}

TEST_F(Bridge, SeventeenthEntryPushesOutTheOldest) {
  for (int i = 1; i <= 17; ++i) handoff({{"url", "https://site" + std::to_string(i) + ".test"}});
  auto hosts = hosts_of(poll());
  ASSERT_EQ(hosts.size(), 16u);
  EXPECT_EQ(hosts.front(), "site2.test");
  EXPECT_EQ(hosts.back(), "site17.test");
}

TEST_F(Bridge, PolledUntilAcknowledgedOrExpired) {
  handoff({{"url", "https://a.test"}});
  handoff({{"url", "https://b.test"}});
  handoff({{"url", "https://c.test"}});
  json first = poll();
  ASSERT_EQ(first["handoffs"].size(), 3u);
  EXPECT_EQ(poll()["handoffs"], first["handoffs"]);  // polls do not consume
  const std::string a = first["handoffs"][0]["id"], b = first["handoffs"][1]["id"],
                    c = first["handoffs"][2]["id"];

  EXPECT_EQ(ack(json{{"id", a}}.dump()).body, json({{"ok", true}}));
  EXPECT_EQ(hosts_of(poll()), (std::vector<std::string>{"b.test", "c.test"}));
  EXPECT_EQ(ack(json{{"ids", json::array({7, b, nullptr, "unknown"})}}.dump()).body,
            json({{"ok", true}}));
  EXPECT_EQ(hosts_of(poll()), (std::vector<std::string>{"c.test"}));
  EXPECT_EQ(ack("{\"ids\": [\"" + c).body, json({{"ok", true}}));  // not JSON: changes nothing
  EXPECT_EQ(hosts_of(poll()), (std::vector<std::string>{"c.test"}));

  fake_now.set_ms(kT0 + 59999);
  EXPECT_EQ(poll()["handoffs"].size(), 1u);
  fake_now.set_ms(kT0 + 60000);
  EXPECT_EQ(poll()["handoffs"].size(), 0u);
}

TEST_F(Bridge, OnlineForEightSecondsAfterAPairedPollOrAck) {
  EXPECT_EQ(status(), json({{"extension_online", false},
                            {"ext_version", ""},
                            {"extensionOnline", false},
                            {"extVersion", ""}}));
  // Plain polls, whatever they claim, and a pairing not yet accepted are no extension.
  poll("?extVer=6.6.6", "Origin: chrome-extension://jbilfpbgfgkccajaaehanapdkhobcblm\r\n");
  ack("{}");
  PairedClient waiting = PairedClient::start();
  EXPECT_EQ(waiting.poll("?extVer=6.6.6")["error"], "not_paired");
  EXPECT_EQ(status()["extensionOnline"], false);
  const PairedClient ext = paired();
  ext.poll("?extVer=1.2.0");
  EXPECT_EQ(status(), json({{"extension_online", true},
                            {"ext_version", "1.2.0"},
                            {"extensionOnline", true},
                            {"extVersion", "1.2.0"}}));
  fake_now.set_ms(kT0 + 7999);
  EXPECT_EQ(status()["extensionOnline"], true);
  fake_now.set_ms(kT0 + 8000);
  EXPECT_EQ(status()["extensionOnline"], false);
  ext.ack(json::object());
  EXPECT_EQ(status()["extensionOnline"], true);
  EXPECT_EQ(status()["extVersion"], "1.2.0");
  fake_now.set_ms(kT0 - 1000);  // a clock set back still counts as recent
  EXPECT_EQ(status()["extensionOnline"], true);
}

TEST_F(Bridge, VersionFromEitherParameter) {
  const PairedClient ext = paired();
  ext.poll("?a=1");
  EXPECT_EQ(status()["extVersion"], QUILLET_VERSION);  // none reported yet: the program's own
  ext.poll("?extVer=%201.3.0%2Bbeta+x%zz%E4%B8%AD%FF&foo");
  EXPECT_EQ(status()["extVersion"], "1.3.0+beta x%zz中\xEF\xBF\xBD");
  ext.poll("?extVer=2.0&version=2.1");
  EXPECT_EQ(status()["extVersion"], "2.1");
  ext.poll("?version=3.0&extVer=");  // the last one is empty: nothing replaced
  EXPECT_EQ(status()["extVersion"], "2.1");
}

TEST_F(Bridge, WebOriginsSeeOnlyTheirOwnSite) {
  handoff({{"url", "https://Example.com/login"}, {"username", "mine"}});
  handoff({{"url", "https://other.test"}, {"username", "theirs"}});
  handoff({{"url", ""}, {"username", "nobody's"}});
  const auto all = poll();
  const std::string other_id = all["handoffs"][1]["id"];

  EXPECT_EQ(hosts_of(poll("", "Origin: https://www.example.com\r\n")),
            (std::vector<std::string>{"example.com"}));
  EXPECT_EQ(hosts_of(poll("", "Origin: https://EXAMPLE.com:443\r\n")),
            (std::vector<std::string>{"example.com"}));
  // The same host on another scheme or port is another site, and so is a look-alike name.
  for (const char* origin :
       {"Origin: http://example.com\r\n", "Origin: http://EXAMPLE.com:8443\r\n",
        "Origin: https://example.com:8443\r\n", "Origin: https://unrelated.test\r\n",
        "Origin: https://example.com.evil.test\r\n", "Origin: ftp://example.com\r\n"})
    EXPECT_TRUE(hosts_of(poll("", origin)).empty()) << origin;
  EXPECT_EQ(
      hosts_of(poll("", "Origin: chrome-extension://jbilfpbgfgkccajaaehanapdkhobcblm\r\n")).size(),
      3u);
  EXPECT_EQ(hosts_of(poll("", "Origin: moz-extension://0f1e2d3c-uuid\r\n")).size(), 3u);

  // A web page cannot acknowledge another site's hand-off.
  ack(json{{"id", other_id}}.dump(), "Origin: https://example.com\r\n");
  EXPECT_EQ(hosts_of(poll()).size(), 3u);
  ack(json{{"id", other_id}}.dump(), "Origin: https://other.test\r\n");
  EXPECT_EQ(hosts_of(poll()), (std::vector<std::string>{"example.com", ""}));
}

TEST_F(Bridge, PrivateNetworkAllowanceOnlyForAPageWithAHandoffWaiting) {
  handoff({{"url", "https://example.com:8443/login"}, {"username", "u"}});
  auto preflight = [](const std::string& origin) {
    return exchange("OPTIONS /api/ql-bridge/poll HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + origin +
                    "\r\nAccess-Control-Request-Private-Network: true\r\n\r\n")
               .find("Access-Control-Allow-Private-Network: true") != std::string::npos;
  };
  EXPECT_TRUE(preflight("https://example.com:8443"));
  EXPECT_TRUE(preflight("chrome-extension://jbilfpbgfgkccajaaehanapdkhobcblm"));
  for (const char* origin : {"https://example.com", "http://example.com:8443", "https://other.test",
                             "null", "chrome-extension://abcdefghijklmnopabcdefghijklmnop"})
    EXPECT_FALSE(preflight(origin)) << origin;
}

TEST(BridgeOrigins, SchemeHostAndExplicitPort) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://Login.Example.com/signin?next=1", "https://login.example.com:443"},
      {"HTTP://www.example.com", "http://example.com:80"},
      {"http://user:pw@example.com:8080/x", "http://example.com:8080"},
      {"https://example.com:0443", "https://example.com:443"},
      {"http://[::1]:9000/", "http://[::1]:9000"},
      {"https://[2001:db8::1]/", "https://[2001:db8::1]:443"},
      {"example.com/login", ""},
      {"https://example.com:99999", ""},
      {"https://example.com:8a", ""},
      {"https://", ""},
      {"", ""},
  };
  for (const auto& [address, origin] : cases)
    EXPECT_EQ(bridge::web_origin(address), origin) << address;
}

TEST_F(Bridge, OnlyOurChromiumExtensionIdIsATrustedPeer) {
  handoff({{"url", "https://example.com"}, {"username", "u"}});
  const std::string ours = "Origin: chrome-extension://jbilfpbgfgkccajaaehanapdkhobcblm\r\n";
  const std::string other = "Origin: chrome-extension://abcdefghijklmnopabcdefghijklmnop\r\n";
  EXPECT_EQ(hosts_of(poll("", ours)), (std::vector<std::string>{"example.com"}));
  // Another extension is treated like a web page of its own id: it sees and takes nothing.
  EXPECT_TRUE(hosts_of(poll("", other)).empty());
  const std::string id = poll()["handoffs"][0]["id"];
  EXPECT_EQ(ack(json{{"id", id}}.dump(), other).status, "HTTP/1.1 200 OK");
  EXPECT_EQ(hosts_of(poll()).size(), 1u);

  // The list comes from the build setting and can be overridden like every setting.
  setenv("QUILLET_EXTENSION_IDS",
         " jbilfpbgfgkccajaaehanapdkhobcblm , ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP", 1);
  EXPECT_EQ(hosts_of(poll("", other)).size(), 1u);
  setenv("QUILLET_EXTENSION_IDS", "abcdefghijklmnopabcdefghijklmnop", 1);
  EXPECT_TRUE(hosts_of(poll("", ours)).empty());
  unsetenv("QUILLET_EXTENSION_IDS");
}

// Runs a tiny HTTP client (bash's /dev/tcp) as user `who`; returns what it received.
std::string request_as(const std::string& who, std::uint16_t port, const std::string& request) {
  std::string printf_arg;
  for (char c : request)
    printf_arg += c == '\r'   ? std::string("\\r")
                  : c == '\n' ? std::string("\\n")
                              : std::string(1, c);
  const std::string script = "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) + "; printf '" +
                             printf_arg + "' >&3; cat <&3";
  const std::string cmd = "setpriv --reuid=" + who + " --regid=" + who +
                          " --clear-groups bash -c \"" + script + "\" 2>&1";
  return testing_env::command_output(cmd);
}

// A local account of its own for the test, so "another user" is a real one on this machine.
std::string other_user() {
  static const std::string name = [] {
    const std::string n = "qlbridgepeer";
    if (system(("id -u " + n + " >/dev/null 2>&1").c_str()) != 0)
      (void)!system(
          ("useradd --system --no-create-home --shell /usr/sbin/nologin " + n + " >/dev/null 2>&1")
              .c_str());
    return system(("id -u " + n + " >/dev/null 2>&1").c_str()) == 0 ? n : std::string();
  }();
  return name;
}

TEST_F(Bridge, AnotherUnixUserGetsNothingWhateverItsOrigin) {
  // Tests run as root here; without a second account this test cannot show anything, so it
  // fails rather than skips.
  ASSERT_EQ(geteuid(), 0u) << "needs root to create a second local user";
  ASSERT_EQ(system("command -v setpriv >/dev/null"), 0) << "setpriv missing";
  const std::string other = other_user();
  ASSERT_FALSE(other.empty()) << "useradd could not create a local user";

  handoff({{"url", "https://example.com"}, {"username", "u"}, {"password", "secret-pw"}});
  const std::string uid = std::to_string(geteuid());
  const std::string plain_poll =
      "GET /api/ql-bridge/poll?extVer=6.6.6 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  auto same = parse_reply(request_as(uid, server_port(), plain_poll + "\r\n"));
  EXPECT_EQ(same.status, "HTTP/1.1 200 OK");
  EXPECT_EQ(hosts_of(same.body), (std::vector<std::string>{"example.com"}));
  bridge::reset_state_for_testing();
  handoff({{"url", "https://example.com"}, {"username", "u"}, {"password", "secret-pw"}});
  const std::string id = poll()["handoffs"][0]["id"];
  bridge::reset_state_for_testing();
  handoff({{"url", "https://example.com"}, {"username", "u"}, {"password", "secret-pw"}});
  fake_now.set_ms(kT0 + 100000);  // the test's own poll above is long past the online window
  handoff({{"url", "https://example.com/again"}, {"username", "u"}, {"password", "secret-pw"}});

  for (const char* origin :
       {"", "Origin: chrome-extension://jbilfpbgfgkccajaaehanapdkhobcblm\r\n",
        "Origin: moz-extension://0f1e2d3c-uuid\r\n", "Origin: https://example.com\r\n"}) {
    const std::string raw = request_as(other, server_port(), plain_poll + origin + "\r\n");
    EXPECT_EQ(parse_reply(raw).status, "HTTP/1.1 404 Not Found") << origin << raw;
    EXPECT_EQ(raw.find("secret-pw"), std::string::npos) << origin;
    if (*origin) {
      EXPECT_EQ(raw.find("Private-Network"), std::string::npos) << origin;
    }
    const std::string body = json{{"ids", {id}}}.dump();
    const std::string raw_ack =
        request_as(other, server_port(),
                   "POST /api/ql-bridge/ack HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                   "application/json\r\n" +
                       std::string(origin) + "Content-Length: " + std::to_string(body.size()) +
                       "\r\n\r\n" + body);
    EXPECT_EQ(parse_reply(raw_ack).status, "HTTP/1.1 404 Not Found") << origin << raw_ack;
    // Nor can it ask to be paired.
    const std::string pair_body = R"({"publicKey":"BAAA"})";
    const std::string raw_pair = request_as(
        other, server_port(),
        "POST /api/ql-bridge/pair HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(origin) +
            "Content-Length: " + std::to_string(pair_body.size()) + "\r\n\r\n" + pair_body);
    EXPECT_EQ(parse_reply(raw_pair).status, "HTTP/1.1 404 Not Found") << origin << raw_pair;
  }
  // None of it counted as an extension being there, nor took anything from the queue.
  EXPECT_EQ(status()["extensionOnline"], false);
  EXPECT_NE(status()["extVersion"], "6.6.6");
  EXPECT_EQ(poll()["handoffs"].size(), 1u);
}

TEST(TcpPeerTable, FindsTheEntryWhoseEndsMatch) {
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
      "inode\n"
      "   0: 0100007F:93C4 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 "
      "1 1\n"
      "   1: 0100007F:D2F0 0100007F:93C4 01 00000000:00000000 00:00000000 00000000  1000        0 "
      "2 1\n"
      "   2: 0100007F:93C4 0100007F:D2F0 01 00000000:00000000 00:00000000 00000000     0        0 "
      "3 1\n";
  using platform::linux_desktop::find_socket_owner;
  EXPECT_EQ(find_socket_owner(table, "0100007F:D2F0", "0100007F:93C4"), 1000u);
  EXPECT_EQ(find_socket_owner(table, "0100007F:93C4", "0100007F:D2F0"), 0u);
  EXPECT_FALSE(find_socket_owner(table, "0100007F:D2F1", "0100007F:93C4"));
  EXPECT_FALSE(find_socket_owner("", "0100007F:D2F0", "0100007F:93C4"));
}

TEST_F(Bridge, UnreadableOriginsAndForeignHostsGetNotFoundAndChangeNothing) {
  handoff({{"url", "https://example.com"}});
  const std::string id = poll()["handoffs"][0]["id"];
  bridge::reset_state_for_testing();
  handoff({{"url", "https://example.com"}});
  const std::string fresh_id = poll()["handoffs"][0]["id"];
  fake_now.set_ms(kT0 + 100000);  // well past the online window of that poll
  handoff({{"url", "https://example.com"}});
  for (const char* header : {"Origin: null\r\n", "Origin: example.com\r\n", "Origin: https://\r\n",
                             "Origin: \r\n", "Host: attacker.test:37892\r\n"}) {
    auto reply = parse_reply(exchange(get_request("/api/ql-bridge/poll?extVer=6.6.6", header)));
    EXPECT_EQ(reply.status, "HTTP/1.1 404 Not Found") << header;
    EXPECT_EQ(ack(json{{"ids", {id, fresh_id}}}.dump(), header).status, "HTTP/1.1 404 Not Found")
        << header;
  }
  EXPECT_EQ(status()["extensionOnline"], false);
  EXPECT_EQ(poll()["handoffs"].size(), 1u);
  EXPECT_EQ(
      parse_reply(exchange(get_request("/api/ql-bridge/poll", "Host: localhost:37892\r\n"))).status,
      "HTTP/1.1 200 OK");
}

TEST_F(Bridge, PairingWaitsForTheUserAndIsKeptRemovable) {
  handoff({{"url", "https://example.com"}, {"username", "u"}, {"password", "pw"}});
  const PairedClient ext = PairedClient::start("Chromium 131 · Linux");
  // The app shows the same code the extension computed from both keys.
  const json pending = command("poll_extension_requests")["pairingRequests"];
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0]["id"], ext.id);
  EXPECT_EQ(pending[0]["name"], "Chromium 131 · Linux");
  EXPECT_EQ(pending[0]["code"], ext.code);
  EXPECT_EQ(ext.code.size(), 6u);
  // Until the user accepts, the channel carries nothing but the question whether it did.
  EXPECT_EQ(ext.call("GET", "/api/ql-bridge/pair/state")["state"], "pending");
  EXPECT_EQ(ext.poll()["error"], "not_paired");
  EXPECT_FALSE(std::filesystem::exists(dir_ / bridge::pairing::kFileName));

  const PairedClient refused = PairedClient::start("其他浏览器");
  EXPECT_EQ(command("answer_extension_pairing", {{"id", refused.id}, {"accept", false}}), true);
  EXPECT_EQ(refused.call("GET", "/api/ql-bridge/pair/state")["state"], "refused");
  EXPECT_EQ(refused.poll()["error"], "not_paired");

  EXPECT_EQ(command("answer_extension_pairing", {{"id", ext.id}, {"accept", true}}), true);
  EXPECT_EQ(command("answer_extension_pairing", {{"id", ext.id}, {"accept", true}}), false);
  EXPECT_EQ(command("poll_extension_requests")["pairingRequests"], json::array());
  EXPECT_EQ(ext.call("GET", "/api/ql-bridge/pair/state")["state"], "accepted");
  EXPECT_EQ(ext.poll()["handoffs"][0]["password"], "pw");

  // Kept in the data directory for the next start, private to the user.
  const auto file = dir_ / bridge::pairing::kFileName;
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  fake_now.set_ms(kT0 + 60000);
  ext.poll();
  const json listed = command("list_extension_pairings");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "Chromium 131 · Linux");
  EXPECT_EQ(listed[0]["lastContactMs"], kT0 + 60000);
  EXPECT_FALSE(listed[0].contains("macKey"));
  bridge::pairing::reset_for_testing();
  bridge::pairing::ensure_loaded(file);
  EXPECT_EQ(command("list_extension_pairings")[0]["lastContactMs"], kT0 + 60000);
  EXPECT_EQ(ext.poll()["ok"], true);

  EXPECT_EQ(command("remove_extension_pairing", {{"id", ext.id}}), true);
  EXPECT_EQ(ext.poll()["refused"], "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(command("list_extension_pairings"), json::array());
}

TEST_F(Bridge, TamperedReplayedStaleOrForeignRequestsAreRefused) {
  handoff({{"url", "https://example.com"}, {"username", "u"}, {"password", "pw"}});
  const PairedClient ext = paired();
  const json env = ext.envelope("GET", "/api/ql-bridge/poll", "");
  EXPECT_EQ(ext.send(env)["ok"], true);
  EXPECT_EQ(ext.send(env)["error"], "replayed");

  struct Case {
    const char* what;
    std::function<void(json&)> change;
    const char* error;
  };
  const Case cases[] = {
      {"path", [](json& e) { e["path"] = "/api/ql-bridge/poll?extVer=9"; }, "bad_mac"},
      {"method", [](json& e) { e["method"] = "POST"; }, "bad_mac"},
      {"body", [](json& e) { e["body"] = "{}"; }, "bad_mac"},
      {"timestamp", [](json& e) { e["ts"] = std::to_string(kT0 + 1); }, "bad_mac"},
      {"mac", [](json& e) { e["mac"] = "AAAA"; }, "bad_mac"},
      {"no mac", [](json& e) { e.erase("mac"); }, "bad_mac"},
      {"pairing", [](json& e) { e["pair"] = "qp_unknown"; }, "unpaired"},
  };
  for (const auto& c : cases) {
    json e = ext.envelope("GET", "/api/ql-bridge/poll", "");
    c.change(e);
    EXPECT_EQ(ext.send(e)["error"], c.error) << c.what;
  }
  // Signed with another pairing's key.
  PairedClient other = paired("另一个");
  other.id = ext.id;
  EXPECT_EQ(other.poll()["error"], "bad_mac");
  // Signed correctly but too old or too far ahead.
  EXPECT_EQ(ext.send(ext.envelope("GET", "/api/ql-bridge/poll", "", kT0 - 30001))["error"],
            "stale");
  EXPECT_EQ(ext.send(ext.envelope("GET", "/api/ql-bridge/poll", "", kT0 + 30001))["error"],
            "stale");
  EXPECT_EQ(ext.send(ext.envelope("GET", "/api/ql-bridge/poll", "", kT0 - 29000))["ok"], true);
  // Nothing of the refused ones counted as a sign of life or took the hand-off.
  EXPECT_EQ(poll()["handoffs"].size(), 1u);

  // A web page cannot pair nor use the channel, nor can an extension id that is not ours.
  const std::string body = json{{"publicKey", base::base64_encode(ext.ext_public)}}.dump();
  for (const char* origin : {"Origin: https://example.com\r\n", "Origin: null\r\n",
                             "Origin: chrome-extension://abcdefghijklmnopabcdefghijklmnop\r\n"}) {
    EXPECT_EQ(post("/api/ql-bridge/pair", body, origin).status, "HTTP/1.1 404 Not Found") << origin;
    EXPECT_EQ(post("/api/ql-bridge/secure", env.dump(), origin).status, "HTTP/1.1 404 Not Found");
  }
  // A point off the curve is no key.
  std::string bad = ext.ext_public;
  bad[40] ^= 1;
  EXPECT_EQ(
      post("/api/ql-bridge/pair", json{{"publicKey", base::base64_encode(bad)}}.dump()).status,
      "HTTP/1.1 400 Bad Request");
}

TEST_F(Bridge, LoginQuestionsGoToThePageAndTheirAnswersBack) {
  const PairedClient ext = paired();
  // The page's side, as its poll loop does it.
  std::thread page([] {
    for (int i = 0; i < 200; ++i) {
      const json questions = command("poll_extension_requests")["questions"];
      for (const auto& q : questions) {
        json answer = q["kind"] == "logins"
                          ? json{{"ok", true}, {"origin", q["origin"]}, {"logins", {{{"id", "a"}}}}}
                          : json{{"ok", true}, {"username", "u"}, {"item", q["itemId"]}};
        command("answer_extension_question", {{"id", q["id"]}, {"answer", answer}});
        if (q["kind"] == "credentials") return;
      }
      std::this_thread::sleep_for(20ms);
    }
  });
  const json logins =
      ext.call("POST", "/api/ql-bridge/logins", json{{"url", "https://Example.com/login"}}.dump());
  EXPECT_EQ(logins["origin"], "https://example.com:443");
  EXPECT_EQ(logins["logins"][0]["id"], "a");
  const json creds = ext.call("POST", "/api/ql-bridge/credentials",
                              json{{"url", "https://example.com/"}, {"itemId", "a"}}.dump());
  EXPECT_EQ(creds["item"], "a");
  page.join();
  EXPECT_EQ(ext.call("POST", "/api/ql-bridge/logins", json{{"url", "file:///etc"}}.dump())["error"],
            "bad_url");
}

TEST_F(Bridge, FillOfTheFrontTabReportsWhatTheExtensionSaw) {
  const PairedClient ext = paired();
  handoff({{"url", "https://example.com"}, {"mode", "fill_active_tab"}, {"username", "u"}});
  const json report = command("get_extension_fill_report");
  EXPECT_EQ(report["result"], "");
  EXPECT_EQ(report["pending"], true);
  const std::string id = report["id"];
  EXPECT_EQ(ext.call("POST", "/api/ql-bridge/fill-result",
                     json{{"id", id}, {"result", "other_site"}}.dump())["ok"],
            true);
  ext.ack({{"ids", {id}}});
  EXPECT_EQ(command("get_extension_fill_report"),
            json({{"id", id}, {"result", "other_site"}, {"pending", false}}));
  EXPECT_EQ(ext.call("POST", "/api/ql-bridge/fill-result",
                     json{{"id", id}, {"result", "anything"}}.dump())["error"],
            "bad_result");
}

TEST_F(Bridge, SuppressionDeadlineOnlyRises) {
  EXPECT_TRUE(bridge::raise_suppression_deadline(kT0 + 5000));
  EXPECT_TRUE(bridge::raise_suppression_deadline(kT0 + 1000));
  EXPECT_EQ(poll()["suppressFloatingUntilMs"], kT0 + 5000);
  fake_now.set_ms(kT0 + 5000);
  EXPECT_EQ(poll()["suppressFloatingUntilMs"], 0);
}

TEST_F(Bridge, BrokenStateLockFailsDispatchAndEmptiesPolls) {
  handoff({{"url", "https://example.com"}});
  bridge::poison_state_for_testing();
  auto r = dispatch_command("dispatch_extension_handoff",
                            json{{"url", "https://x.test"}, {"focusBrowser", false}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "poisoned lock: another task failed inside");
  json body = poll("?extVer=1.0");
  EXPECT_EQ(body["handoffs"], json::array());
  EXPECT_EQ(body["suppressFloatingUntilMs"], 0);
  EXPECT_EQ(status(), json({{"extension_online", false},
                            {"ext_version", ""},
                            {"extensionOnline", false},
                            {"extVersion", ""}}));
}

// --- request reading --------------------------------------------------------------------

TEST_F(Bridge, ReadsSplitRequestsAndShortOrCappedBodies) {
  handoff({{"url", "https://a.test"}});
  handoff({{"url", "https://b.test"}});
  auto ids = poll()["handoffs"];
  const std::string a = ids[0]["id"], b = ids[1]["id"];

  // Headers and body in small pieces.
  int fd = connect_server();
  const std::string body = json{{"id", a}}.dump();
  const std::string req =
      "POST /api/ql-bridge/ack HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  for (size_t i = 0; i < req.size(); i += 7) {
    send(fd, req.data() + i, std::min<size_t>(7, req.size() - i), MSG_NOSIGNAL);
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(parse_reply(read_all(fd)).status, "HTTP/1.1 200 OK");
  close(fd);

  // A body shorter than its Content-Length is handled with what arrived once the wait ends;
  // an oversized Content-Length is only a cap.
  const std::string short_body = json{{"id", b}}.dump();
  for (const char* length : {"500", "99999999999999999999"}) {
    handoff({{"url", "https://b.test"}});
    const std::string id = poll()["handoffs"].back()["id"];
    const std::string body2 = json{{"id", id}}.dump();
    auto reply = parse_reply(exchange("POST /api/ql-bridge/ack HTTP/1.1\r\nContent-Length: " +
                                      std::string(length) + "\r\n\r\n" + body2));
    EXPECT_EQ(reply.status, "HTTP/1.1 200 OK") << length;
    EXPECT_EQ(hosts_of(poll()), (std::vector<std::string>{})) << length;
  }

  // An unreadable Content-Length counts as 0: the body is not read.
  handoff({{"url", "https://c.test"}});
  const std::string c = poll()["handoffs"][0]["id"];
  ack("", "");  // keeps nothing else pending
  exchange("POST /api/ql-bridge/ack HTTP/1.1\r\nContent-Length: ten\r\n\r\n" +
           json{{"id", c}}.dump());
  EXPECT_EQ(hosts_of(poll()), (std::vector<std::string>{"c.test"}));
}

// The byte-exact /health answer.
std::string exchange_reference_health() {
  const std::string body = json{{"ok", true}, {"desktopVersion", bridge::program_version()}}.dump();
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json; "
         "charset=utf-8\r\nAccess-Control-Allow-Origin: *\r\n"
         "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\nAccess-Control-Allow-Headers: "
         "Content-Type\r\n"
         "Access-Control-Allow-Private-Network: true\r\nCache-Control: "
         "no-store\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::pair<long, long> threads_and_rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  long threads = 0, rss = 0;
  while (std::getline(status, line)) {
    if (line.starts_with("Threads:")) threads = std::stol(line.substr(8));
    if (line.starts_with("VmRSS:")) rss = std::stol(line.substr(6));
  }
  return {threads, rss};
}

bool closed_without_answer(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 15000) != 1) return false;
  char c;
  return recv(fd, &c, 1, 0) == 0;
}

// Waits (within a generous bound) until the server answers /health again: connections of a
// flood free their places asynchronously once their clients are gone.
bool health_answers_again() {
  for (int i = 0; i < 200; ++i) {
    if (parse_reply(exchange(get_request("/health"))).status == "HTTP/1.1 200 OK") return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// Closed (or reset, when unread request bytes were left behind) without any answer.
bool dropped_without_answer(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 15000) != 1) return false;
  char c;
  ssize_t n = recv(fd, &c, 1, 0);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

// 1000 connections at once, every other one asking for /health and the rest silent. Only a
// bounded number is served at once: the first ones are all answered, every later one is either
// answered byte-exact or closed at once without an answer.
void connection_burst() {
  std::vector<int> burst;
  const std::string req = get_request("/health");
  for (int i = 0; i < 1000; ++i) {
    int fd = connect_server();
    ASSERT_GE(fd, 0) << i;
    if (i % 2 == 0) send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    burst.push_back(fd);
  }
  const std::string expected = exchange_reference_health();
  for (size_t i = 0; i < burst.size(); i += 2) {
    const std::string got = read_all(burst[i]);
    if (i < 32)
      EXPECT_EQ(got, expected) << i;
    else
      EXPECT_TRUE(got == expected || got.empty()) << i;
  }
  for (int fd : burst) close(fd);
  EXPECT_TRUE(health_answers_again());
}

TEST_F(Bridge, SurvivesSilentHugeAndBurstingClients) {
  // A first burst fills the allocator's and the thread library's caches; the second one is
  // measured against the level it left.
  connection_burst();
  std::this_thread::sleep_for(3s);
  const auto [threads_before, rss_before] = threads_and_rss_kb();

  // Silent client: dropped without an answer once the read waits run out.
  int silent = connect_server();
  ASSERT_GE(silent, 0);
  // 80 KB of headers: never complete within the buffer, so no answer either.
  int huge = connect_server();
  const std::string big =
      "GET /health HTTP/1.1\r\nX-Fill: " + std::string(80 * 1024, 'a') + "\r\n\r\n";
  send(huge, big.data(), big.size(), MSG_NOSIGNAL);
  connection_burst();
  EXPECT_TRUE(closed_without_answer(silent));
  EXPECT_TRUE(closed_without_answer(huge) || errno == ECONNRESET);
  close(silent);
  close(huge);

  std::this_thread::sleep_for(3s);
  const auto [threads_after, rss_after] = threads_and_rss_kb();
  EXPECT_LE(threads_after, threads_before);  // every connection thread has ended
  EXPECT_LE(rss_after, rss_before + 1024)
      << "RSS grew from " << rss_before << " kB to " << rss_after << " kB";
  EXPECT_EQ(parse_reply(exchange(get_request("/health"))).status, "HTTP/1.1 200 OK");
}

TEST_F(Bridge, SlowLorisFloodNeitherHoldsThreadsNorStopsVaultSaves) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
  setrlimit(RLIMIT_NOFILE, &files);
  handoff({{"url", "https://example.com"}, {"username", "u"}});
  const auto [threads_before, rss_before] = threads_and_rss_kb();

  // ~1000 clients that start a request and then send one more header byte now and then, so
  // no single read ever waits long enough to time out.
  std::vector<int> flood;
  const std::string start = "GET /api/ql-bridge/poll HTTP/1.1\r\nX-Slow: ";
  for (int i = 0; i < 1000; ++i) {
    int fd = connect_server();
    ASSERT_GE(fd, 0) << i;
    send(fd, start.data(), start.size(), MSG_NOSIGNAL);
    flood.push_back(fd);
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      for (int fd : flood) send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(400ms);
    }
  });

  // Only a bounded number of connections is held; the rest were closed at once.
  const auto [threads_during, rss_during] = threads_and_rss_kb();
  EXPECT_LE(threads_during, threads_before + 64 + 2);  // + the trickle thread
  EXPECT_TRUE(dropped_without_answer(flood.back()));

  // The vault keeps saving meanwhile.
  char tmpl[] = "/tmp/quillet-flood-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  setenv("TARNWICK_EXE_DIR", dir.c_str(), 1);
  for (int i = 0; i < 3; ++i) {
    const std::string envelope =
        R"({"format":"quillet-envelope","version":1,"n":)" + std::to_string(i) + "}";
    auto saved = dispatch_command("save_local_vault_json", {{"dataJson", envelope}});
    ASSERT_TRUE(saved.has_value()) << saved.error();
    std::ifstream in(saved->get<std::string>());
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, envelope);
  }
  unsetenv("TARNWICK_EXE_DIR");
  std::filesystem::remove_all(dir);

  // Even a client that keeps trickling is dropped once its request's deadline has passed,
  // and the bridge serves the extension again, with the same answer as before.
  EXPECT_TRUE(dropped_without_answer(flood.front()));
  stop = true;
  trickle.join();
  for (int fd : flood) close(fd);
  EXPECT_TRUE(health_answers_again());
  EXPECT_EQ(hosts_of(poll()), (std::vector<std::string>{"example.com"}));
}

}  // namespace
}  // namespace quillet
