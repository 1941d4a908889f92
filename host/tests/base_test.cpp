#include <gtest/gtest.h>

#include <tuple>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "base/crypto.h"
#include "base/http_request.h"
#include "base/text.h"

namespace quillet::base {
namespace {

TEST(BaseText, TrimsUnicodeWhiteSpaceOnlyAtTheEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b  ", "a b"},
      {"\t\r\n x\v\f", "x"},
      {"\xE3\x80\x80全角\xE3\x80\x80", "全角"},  // ideographic space
      {"\xC2\xA0nbsp\xE2\x80\xAF", "nbsp"},      // NBSP, narrow NBSP
      {"\xE2\x80\x8B zero-width \xE2\x80\x8B",
       "\xE2\x80\x8B zero-width \xE2\x80\x8B"},  // not a space
      {"\xFF \xFE", "\xFF \xFE"},                // invalid bytes are never spaces
      {" \xC2", "\xC2"},                         // truncated sequence kept
      {"", ""},
      {"\xE2\x80\xA8\xE2\x80\xA9", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim(in), out) << in;
  EXPECT_TRUE(is_blank(" \xE3\x80\x80 "));
  EXPECT_FALSE(is_blank(" . "));
  EXPECT_EQ(trim_ascii("\xC2\xA0 x \t"), "\xC2\xA0 x");
  EXPECT_EQ(trim_ascii_whitespace("\v x\xC2\x85\f"), "x\xC2\x85");
}

TEST(BaseText, CaseFoldingIsAsciiOnly) {
  EXPECT_EQ(ascii_lower("WWW.Example.COM/ÄÖ"), "www.example.com/ÄÖ");
  EXPECT_TRUE(starts_with_ci("OtpAuth://totp", "otpauth://"));
  EXPECT_FALSE(starts_with_ci("otp", "otpauth://"));
  EXPECT_TRUE(equals_ci("Content-Length", "content-length"));
  EXPECT_FALSE(equals_ci("a", "ab"));
}

TEST(BaseText, Utf8ValidationAndRepair) {
  const std::pair<std::string, bool> cases[] = {
      {"plain", true},
      {"中文 ✓ 😀", true},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xE4\xB8", false},          // cut short
  };
  for (const auto& [s, ok] : cases) {
    EXPECT_EQ(is_utf8(s), ok) << s;
    EXPECT_TRUE(is_utf8(utf8_sanitize(s)));
    if (ok) {
      EXPECT_EQ(utf8_sanitize(s), s);
    }
  }
  EXPECT_EQ(utf8_sanitize("a\xFFz"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(utf8_error("ab\xFF"), "invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(utf8_length("中a😀"), 3u);
}

TEST(BaseCrypto, EncodingsRoundTripAndRejectNonCanonicalText) {
  const std::string bytes("\x00\xfb\xff\x10\x7f", 5);
  EXPECT_EQ(base64_encode(bytes), "APv/EH8=");
  EXPECT_EQ(base64url_encode(bytes), "APv_EH8");
  EXPECT_EQ(base64url_decode("APv_EH8").value(), bytes);
  EXPECT_EQ(base64_decode("APv/EH8=").value(), bytes);
  EXPECT_FALSE(base64_decode("APv/EH9="));  // non-zero trailing bits
  EXPECT_FALSE(base64_decode("APv/EH8"));   // padding required
  EXPECT_FALSE(base64url_decode("APv/EH8"));
  EXPECT_EQ(hex_encode(bytes), "00fbff107f");
  EXPECT_EQ(hex_decode("00FBff107F").value(), bytes);
  EXPECT_FALSE(hex_decode("0"));
  EXPECT_FALSE(hex_decode("zz"));
}

TEST(BaseCrypto, KnownAnswersAndFailures) {
  // RFC 4231 test case 2 and the SHA-256 of "abc".
  EXPECT_EQ(hex_encode(hmac_sha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(hex_encode(sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex_encode(hmac_sha1("key", "The quick brown fox jumps over the lazy dog")),
            "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9");
  // RFC 7914 section 11 (PBKDF2-HMAC-SHA256, c = 1).
  EXPECT_EQ(hex_encode(pbkdf2_sha256("passwd", "salt", 1).value()),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
  EXPECT_FALSE(pbkdf2_sha256("pw", "salt", 0));
  EXPECT_FALSE(pbkdf2_sha256("pw", "salt", 0x80000000u));

  const std::string key(32, 'k'), nonce(12, 'n');
  auto sealed = aes_gcm_encrypt(key, nonce, "aad", "secret").value();
  EXPECT_EQ(aes_gcm_decrypt(key, nonce, "aad", sealed).value(), "secret");
  EXPECT_FALSE(aes_gcm_decrypt(key, nonce, "other", sealed));
  sealed[0] ^= 1;
  EXPECT_FALSE(aes_gcm_decrypt(key, nonce, "aad", sealed));
  EXPECT_FALSE(aes_gcm_encrypt(std::string(16, 'k'), nonce, "", "x"));
  EXPECT_NE(random_bytes(16).value(), random_bytes(16).value());
  EXPECT_TRUE(constant_time_equal("abc", "abc"));
  EXPECT_FALSE(constant_time_equal("abc", "abd"));
}

TEST(BaseHttp, ParsesRequestLineHeadersAndDeclaredBody) {
  auto r = parse_http_request(
      "post  /api/x?a=1&b=2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n"
      "X-Dup: one\r\nx-dup:  two \r\nno colon line\r\n\r\nbodyEXTRA");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->method, "post");
  EXPECT_EQ(r->path, "/api/x");
  EXPECT_EQ(r->query, "a=1&b=2");
  EXPECT_EQ(r->body, "body");
  EXPECT_EQ(r->header("x-dup"), "two");
  EXPECT_FALSE(r->header("missing"));
  EXPECT_FALSE(parse_http_request("GET / HTTP/1.1\r\nHost: x\r\n"));
  EXPECT_EQ(parse_http_request("GET\r\n\r\n")->path, "/");

  const std::pair<std::string, std::uint64_t> lengths[] = {
      {" 12 ", 12}, {"+7", 7}, {"-1", 0}, {"1e3", 0}, {"", 0}, {"99999999999999999999", 65536}};
  for (const auto& [v, n] : lengths) EXPECT_EQ(parse_content_length(v, 65536), n) << v;

  // Caps near the top of the range: the value saturates at the cap instead of wrapping.
  constexpr std::uint64_t kTop = UINT64_MAX;
  const std::tuple<std::string, std::uint64_t, std::uint64_t> near_top[] = {
      {"18446744073709551615", kTop, kTop},
      {"18446744073709551616", kTop, kTop},
      {"36893488147419103232", kTop, kTop},  // 2^65: wrapped to 0 before
      {"99999999999999999999", kTop / 10 + 1, kTop / 10 + 1},
      {"18446744073709551610", kTop - 1, 18446744073709551610ull},
      {"18446744073709551615", kTop - 1, kTop - 1},
      {"1844674407370955161", kTop, 1844674407370955161ull},
      {"5", 3, 3},
      {"0", 0, 0}};
  for (const auto& [v, cap, n] : near_top) EXPECT_EQ(parse_content_length(v, cap), n) << v;
}

TEST(BaseHttp, ReaderStopsAtTheDeclaredBodyAndRefusesOversizedHeaders) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const std::string req = "POST /ack HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
  ASSERT_TRUE(send_all(sv[1], req));  // the peer keeps the connection open
  auto r = read_http_request(sv[0]);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "abc");
  close(sv[0]);
  close(sv[1]);

  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const std::string big = "GET / HTTP/1.1\r\nX-Pad: " + std::string(9000, 'p') + "\r\n\r\n";
  ASSERT_TRUE(send_all(sv[1], big));
  shutdown(sv[1], SHUT_WR);
  HttpReadLimits limits;
  limits.header_limit = 8192;
  EXPECT_FALSE(read_http_request(sv[0], limits));
  close(sv[0]);
  close(sv[1]);
}

}  // namespace
}  // namespace quillet::base
