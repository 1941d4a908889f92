/*
 * Checks how plugin packages and runtimes are stored below the data folder, how packages are
 * downloaded from the plugin centre, and how a server's certificate is judged. The storage tests
 * need only files. The download and certificate tests use a fixture that creates a test CA and a
 * server certificate, starts a Node HTTPS server on a free port, and points the commands at it
 * through two environment variables. The server logs each request it receives, so a test can tell
 * a refusal made before any request from one made after the answer.
 */
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "fake_desktop.h"
#include "store_fixture.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that node starts
// with the environment of the test process.
extern char** environ;

namespace quillet::store_test {
namespace {

class StorePlugins : public StoreFixture {
 protected:
  // Only computes the path. The folder is left uncreated so that tests can check that a refused
  // command did not create it.
  fs::path plugins() const { return data() / "plugins"; }
};

TEST_F(StorePlugins, PluginIdRule) {
  // Ids are trimmed before they are measured, so three blanks fail on length, as the empty id
  // does. A leading underscore has its own message; stored runtimes use names such as
  // _runtime_jsqr.js, which a package id therefore cannot take.
  const std::pair<std::string, std::string> cases[] = {
      {"JSON-Formatter", "插件标识仅允许小写字母、数字、连字符和下划线"},
      {"json formatter", "插件标识仅允许小写字母、数字、连字符和下划线"},
      {"../evil", "插件标识仅允许小写字母、数字、连字符和下划线"},
      {"_runtime_pdflib", "插件标识不能以下划线开头"},
      {"", "插件标识长度非法"},
      {"   ", "插件标识长度非法"},
      {std::string(65, 'a'), "插件标识长度非法"},
  };
  // Plugin ids and runtime names obey one rule, so all four commands must refuse each case with
  // the same text.
  for (const auto& [id, message] : cases) {
    EXPECT_EQ(err("save_installed_plugin", {{"pluginId", id}, {"pluginJson", "{}"}}), message)
        << id;
    EXPECT_EQ(err("remove_installed_plugin", {{"pluginId", id}}), message) << id;
    EXPECT_EQ(err("save_plugin_runtime", {{"runtimeName", id}, {"content", "x"}}), message) << id;
    EXPECT_EQ(err("load_plugin_runtime", {{"runtimeName", id}}), message) << id;
  }
  EXPECT_FALSE(fs::exists(plugins()));
  // 64 characters is the longest accepted id, one less than the refused case above.
  EXPECT_EQ(ok("save_installed_plugin", {{"pluginId", std::string(64, 'a')}, {"pluginJson", "1"}}),
            (plugins() / (std::string(64, 'a') + ".qlplugin.json")).string());
}

TEST_F(StorePlugins, PackagesAreStoredListedAndRemoved) {
  EXPECT_EQ(ok("list_installed_plugins"), json::array());
  std::string e = err("save_installed_plugin", {{"pluginId", "bad"}, {"pluginJson", "{\"id\":"}});
  EXPECT_TRUE(starts_with(e, "插件包 JSON 格式无效: ")) << e;
  // The JSON is parsed before anything is written, so a broken package does not even create the
  // folder.
  EXPECT_FALSE(fs::exists(plugins()));

  // The outer blank and newline are deliberate: the list must return the package byte for byte,
  // not parsed and written out again.
  const std::string pkg = " {\"id\":\"json-formatter\",\"code\":\"…\"}\n";
  EXPECT_EQ(ok("save_installed_plugin", {{"pluginId", "  json-formatter "}, {"pluginJson", pkg}}),
            (plugins() / "json-formatter.qlplugin.json").string());
  // Saved twice under one id; the second save replaces the first, so the list shows it once with
  // the new content.
  ok("save_installed_plugin", {{"pluginId", "base64-tool"}, {"pluginJson", "{\"id\":\"old\"}"}});
  ok("save_installed_plugin",
     {{"pluginId", "base64-tool"}, {"pluginJson", "{\"id\":\"base64-tool\"}"}});
  // None of the next five entries may be listed: a name with a leading underscore, an upper-case
  // suffix, a blank file, a folder with a package name, and a runtime.
  put(plugins() / "_hidden.qlplugin.json", "{\"id\":\"hidden\"}");
  put(plugins() / "upper.QLPLUGIN.JSON", "{\"id\":\"upper\"}");
  put(plugins() / "empty.qlplugin.json", " \n");
  fs::create_directories(plugins() / "dir.qlplugin.json");
  ok("save_plugin_runtime", {{"runtimeName", "pdflib"}, {"content", "var PDFLib={};"}});

  // Ordered by file name, not by time of saving: base64-tool comes first although json-formatter
  // was saved before it.
  EXPECT_EQ(ok("list_installed_plugins"), json::array({"{\"id\":\"base64-tool\"}", pkg}));

  EXPECT_EQ(ok("remove_installed_plugin", {{"pluginId", "json-formatter"}}), nullptr);
  // Removing a package that is already gone succeeds as well, so the call can be repeated.
  EXPECT_EQ(ok("remove_installed_plugin", {{"pluginId", "json-formatter"}}), nullptr);
  // Here pdflib is taken as a package id, so the runtime of that name must survive, as the load at
  // the end confirms.
  EXPECT_EQ(ok("remove_installed_plugin", {{"pluginId", "pdflib"}}), nullptr);
  EXPECT_EQ(ok("list_installed_plugins"), json::array({"{\"id\":\"base64-tool\"}"}));
  EXPECT_EQ(ok("load_plugin_runtime", {{"runtimeName", "pdflib"}}), "var PDFLib={};");
}

TEST_F(StorePlugins, RuntimesRoundTrip) {
  // A runtime that was never saved is null, which the caller can tell apart from a read error.
  EXPECT_EQ(ok("load_plugin_runtime", {{"runtimeName", "jsqr"}}), nullptr);
  EXPECT_EQ(ok("save_plugin_runtime", {{"runtimeName", " jsqr "}, {"content", "window.jsQR=1;"}}),
            (plugins() / "_runtime_jsqr.js").string());
  EXPECT_EQ(ok("load_plugin_runtime", {{"runtimeName", "jsqr"}}), "window.jsQR=1;");
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte, so the text cannot be
  // returned as a string.
  put(plugins() / "_runtime_bad.js", std::string("\xc3\x28", 2));
  EXPECT_TRUE(
      starts_with(err("load_plugin_runtime", {{"runtimeName", "bad"}}), "读取插件运行时失败: "));
}

// ---- Downloads from the plugin centre, against a local HTTPS stand-in ----

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// The context names issuer and subject for extension values that refer to them. X509_add_ext
// stores a copy, so the extension made here must still be freed.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Without an issuer the certificate signs itself with its own key; otherwise the given issuer and
// key are used. The caller keeps its keys, since the certificate takes its own reference to the
// public key.
Cert make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, bool ca,
               long serial) {
  Cert cert(X509_new(), X509_free);
  // Versions count from zero, so 2 means X.509 v3, the version that permits the extensions added
  // below.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago until a day from now, which leaves room for small clock differences.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                             -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  // Reads the signer's subject, so for a self-signed certificate the name must already have been
  // set above.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (ca) {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // The client connects by IP address, and a host check looks for that in an IP entry of the
    // alternative names.
    add_ext(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_ext(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  // Signing comes last because the signature covers all the fields and extensions set before it.
  X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256());
  return cert;
}

// Either argument may be null and is then left out. The key is written unencrypted, so node can
// load it without a passphrase.
void write_pem(const fs::path& p, X509* cert, EVP_PKEY* key) {
  FILE* f = fopen(p.c_str(), "w");
  if (cert) PEM_write_X509(f, cert);
  if (key) PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  fclose(f);
}

// Node script taking the key, certificate and log paths as arguments. It listens on port 0 so the
// system picks a free port, and prints that port only once it is listening. Each URL is logged
// before it is answered, and unknown paths get a 404. The streamed route offers 64 chunks of 1 MiB
// and waits for drain whenever the socket is full, so a client that stops reading early also stops
// the sending.
constexpr const char* kServer = R"(
const https = require('node:https'), fs = require('node:fs');
const [key, cert, log] = process.argv.slice(2);
let port = 0;
const routes = {
  '/quillet-plugins/packages/json-formatter.qlplugin.json': (res) => { res.writeHead(200); res.end('{"id":"json-formatter","name":"JSON 格式化"}'); },
  '/quillet-plugins/moved': (res) => { res.writeHead(302, { location: '/quillet-plugins/packages/json-formatter.qlplugin.json' }); res.end(); },
  '/quillet-plugins/to-http': (res) => { res.writeHead(302, { location: `http://127.0.0.1:${port}/quillet-plugins/packages/json-formatter.qlplugin.json` }); res.end(); },
  '/quillet-plugins/binary': (res) => { res.writeHead(200); res.end(Buffer.from([0x7b, 0x22, 0xff, 0xfe, 0x7d])); },
  // Bodies at and past the 8 MiB cap: one declared up front, one streamed without a length.
  '/quillet-plugins/cap': (res) => { res.writeHead(200); res.end('a'.repeat(8 << 20)); },
  '/quillet-plugins/declared-huge': (res) => { res.writeHead(200, { 'content-length': (8 << 20) + 1 }); res.end('a'.repeat((8 << 20) + 1)); },
  '/quillet-plugins/streamed-huge': (res) => {
    res.writeHead(200);
    const chunk = 'a'.repeat(1 << 20);
    let sent = 0;
    const more = () => { while (sent < 64) { sent++; if (!res.write(chunk)) return res.once('drain', more); } res.end(); };
    res.on('error', () => {});
    more();
  },
};
const server = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, (req, res) => {
  fs.appendFileSync(log, req.url + '\n');
  (routes[req.url] || ((r) => { r.writeHead(404); r.end('missing'); }))(res);
});
server.listen(0, '127.0.0.1', () => { port = server.address().port; process.stdout.write(port + '\n'); });
)";

// Adds a running HTTPS server to the plugin fixture. The client is given only the CA certificate;
// the server's own certificate and key go to node.
class StorePluginFetch : public StorePlugins {
 protected:
  void SetUp() override {
    StorePlugins::SetUp();
    PKey ca_key(EVP_EC_gen("P-256"), EVP_PKEY_free), srv_key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    Cert ca = make_cert(ca_key.get(), "Quillet Test CA", nullptr, nullptr, true, 1);
    Cert srv = make_cert(srv_key.get(), "127.0.0.1", ca.get(), ca_key.get(), false, 2);
    write_pem(root / "ca.pem", ca.get(), nullptr);
    write_pem(root / "server.pem", srv.get(), nullptr);
    write_pem(root / "server.key", nullptr, srv_key.get());
    put(root / "server.js", kServer);
    // Created empty, so requests() returns an empty string while no request has arrived.
    put(root / "requests.log", "");

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, which is how the port number
    // gets back here.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Named strings, because argv holds pointers into them that must stay valid until the spawn
    // call returns.
    const std::string script = (root / "server.js").string(), key = (root / "server.key").string(),
                      cert = (root / "server.pem").string(), log = (root / "requests.log").string();
    char* argv[] = {const_cast<char*>("node"),      const_cast<char*>(script.c_str()),
                    const_cast<char*>(key.c_str()), const_cast<char*>(cert.c_str()),
                    const_cast<char*>(log.c_str()), nullptr};
    ASSERT_EQ(posix_spawnp(&server_, "node", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its copy of the write end. While it stayed open, a node that exits
    // without printing would never produce end of file, and the read loop would hang.
    close(fds[1]);
    std::string line;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    ASSERT_FALSE(line.empty()) << "server did not start";
    base_ = "https://127.0.0.1:" + line + "/quillet-plugins/";
    set("QUILLET_PLUGIN_CENTER", base_);
    set("QUILLET_CA_FILE", (root / "ca.pem").string());
  }
  void TearDown() override {
    // Zero means that no server was started; kill with pid 0 would signal the test's whole process
    // group. waitpid then reaps the child before the base fixture is torn down.
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    StorePlugins::TearDown();
  }
  std::string requests() { return slurp(root / "requests.log"); }

  pid_t server_ = 0;
  std::string base_;
};

TEST_F(StorePluginFetch, DownloadsFromTheCentreOnly) {
  const std::string body = "{\"id\":\"json-formatter\",\"name\":\"JSON 格式化\"}";
  EXPECT_EQ(ok("fetch_remote_plugin_url",
               {{"url", " " + base_ + "packages/json-formatter.qlplugin.json "}}),
            body);
  // A redirect that stays inside the centre is followed to the package.
  EXPECT_EQ(ok("fetch_remote_plugin_url", {{"url", base_ + "moved"}}), body);

  std::string e = err("fetch_remote_plugin_url", {{"url", base_ + "packages/none.qlplugin.json"}});
  EXPECT_TRUE(starts_with(e, "下载失败 (HTTP 404): ")) << e;
  EXPECT_NE(e.find("404"), std::string::npos);

  e = err("fetch_remote_plugin_url", {{"url", base_ + "to-http"}});
  EXPECT_TRUE(starts_with(e, "下载失败 (")) << e;

  e = err("fetch_remote_plugin_url", {{"url", base_ + "binary"}});
  EXPECT_TRUE(starts_with(e, "响应内容不是有效 UTF-8 文本: ")) << e;
  // Snapshot of the log after the requests that were meant to reach the server; the refusals below
  // must leave it unchanged.
  const std::string seen = requests();

  // Refused before any request.
  const std::string centre_msg = "仅允许从Tessik官方插件中心 (" + base_ + ") 拉取扩展包";
  const std::string host_only =
      base_.substr(0, base_.size() - std::string("quillet-plugins/").size());
  // Four near misses: another folder on the same host, the same address with http (substr(5) drops
  // "https"), a folder whose name only begins like the centre's, and a file URL. The prefix must
  // therefore match including its slash.
  for (std::string other :
       {host_only + "other/x.js", std::string("http") + base_.substr(5) + "x.js",
        base_.substr(0, base_.size() - 1) + "-evil/x.js", std::string("file:///etc/passwd")})
    EXPECT_EQ(err("fetch_remote_plugin_url", {{"url", other}}), centre_msg) << other;
  // Covers a parent-folder step, ASCII and Unicode spaces and controls, a URL of exactly 513
  // bytes, and malformed UTF-8. ED A0 80 encodes a surrogate and C0 8A is an overlong newline. The
  // literals are split before "b" because b is a hex digit and would be read as part of the
  // escape.
  for (std::string bad :
       {base_ + "packages/../../etc/passwd", base_ + "a b", base_ + "a\tb", base_ + "a\x7f",
        base_ + "a\u0085", base_ + "a\u3000b", base_ + std::string(513 - base_.size(), 'a'),
        // A lone lead byte must not swallow the control bytes after it, nor pass itself.
        base_ + "a\xE0\r\nHost: x",
        base_ + "a\xF0\x0a\x0d\x09"
                "b",
        base_ + "a\xC3",
        base_ + "a\x80"
                "b",
        base_ + "a\xED\xA0\x80"
                "b",
        base_ + "a\xC0\x8A"
                "b"})
    EXPECT_EQ(err("fetch_remote_plugin_url", {{"url", bad}}), "插件下载地址包含非法字符")
        << json(bad).dump(-1, ' ', true, json::error_handler_t::replace);
  EXPECT_EQ(requests(), seen);
  EXPECT_EQ(seen.find("/quillet-plugins/x"),
            std::string::npos);  // the plain-HTTP hop was never taken
}

TEST_F(StorePluginFetch, BodyIsCappedAtEightMebibytes) {
  // Exactly 8 MiB, 8388608 bytes, is still accepted; the limit is inclusive.
  EXPECT_EQ(ok("fetch_remote_plugin_url", {{"url", base_ + "cap"}}).get<std::string>().size(),
            8u << 20);
  // One body announces a length one byte over the cap, the other sends no length, so its size is
  // known only by counting received bytes. Both must end in the same message.
  for (const char* path : {"declared-huge", "streamed-huge"})
    EXPECT_EQ(err("fetch_remote_plugin_url", {{"url", base_ + path}}),
              "下载失败 (响应过大): 插件包超过 8 MiB 上限")
        << path;
}

TEST_F(StorePluginFetch, UntrustedCertificateIsRefused) {
  // SetUp has set the variable, so it is removed here to leave the test CA unknown to the client.
  unset("QUILLET_CA_FILE");
  std::string e =
      err("fetch_remote_plugin_url", {{"url", base_ + "packages/json-formatter.qlplugin.json"}});
  EXPECT_TRUE(starts_with(e, "下载失败 (")) << e;
  // The handshake fails before a request is sent, so the log stays empty.
  EXPECT_EQ(requests(), "");
}

// The page's fallback after a failed fetch: the same local HTTPS stand-in, judged by the
// system's CAs (which do not know the test CA) and then by QUILLET_CA_FILE.
TEST_F(StorePluginFetch, ServerCertificateCheckNamesTheFaultAndAllowsOnlyWhatTheCaIssued) {
  testing_env::FakeDesktop desktop;
  const std::string pem = slurp(root / "server.pem");
  json r = ok("check_server_certificate", {{"url", base_ + "api/v1/vault/health"}});
  EXPECT_EQ(r["reason"], "trusted") << r.dump();
  EXPECT_EQ(r["allowed"], true);
  // A trusted result also hands the certificate to the desktop, tied to the host without its port.
  ASSERT_EQ(desktop.allowed_certificates.size(), 1u);
  EXPECT_EQ(desktop.allowed_certificates[0].host, "127.0.0.1");
  EXPECT_EQ(desktop.allowed_certificates[0].pem, pem);

  // A CA file that did not issue it, and none at all: named, never allowed.
  PKey other_key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  // The temporary certificate lives until the end of the full expression, so the pointer is valid
  // throughout the write.
  write_pem(root / "other-ca.pem",
            make_cert(other_key.get(), "Someone Else", nullptr, nullptr, true, 9).get(), nullptr);
  // The empty name stands for having no CA file at all; that pass unsets the variable.
  for (const char* ca : {"other-ca.pem", ""}) {
    if (ca[0])
      set("QUILLET_CA_FILE", (root / ca).string());
    else
      unset("QUILLET_CA_FILE");
    r = ok("check_server_certificate", {{"url", base_}});
    EXPECT_EQ(r["reason"], "untrusted") << ca;
    EXPECT_EQ(r["allowed"], false) << ca;
    EXPECT_EQ(r["message"],
              "服务器证书不受信任（自签名或由私有 CA 签发）；自建服务器请用 QUILLET_CA_FILE "
              "指定签发它的 CA 证书");
  }
  // The single entry is the one from the trusted check; neither untrusted pass added another.
  EXPECT_EQ(desktop.allowed_certificates.size(), 1u);
  EXPECT_EQ(requests(), "");  // a handshake only: nothing was asked of the server

  // Nothing listening: no certificate to blame, the page keeps its own "unreachable" text.
  r = ok("check_server_certificate", {{"url", "https://127.0.0.1:1/"}});
  EXPECT_EQ(r["reason"], "unreachable");
  EXPECT_EQ(r["message"], "");
  // A URL that is not https is an error of the command itself, not a result with a reason.
  EXPECT_EQ(err("check_server_certificate", {{"url", "http://127.0.0.1/"}}),
            "仅能检查 https:// 开头的服务器地址");
}

}  // namespace
}  // namespace quillet::store_test
