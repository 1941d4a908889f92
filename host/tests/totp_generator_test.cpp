/*
 * Checks one-time code generation against fixed vectors, against the external oathtool program on
 * generated keys, and through the generate_totp command. The two helpers serve the oathtool
 * comparison: one encodes random keys, the other fetches the tool's answer. Refused input is
 * tested both on the function and on the command, which has to turn a missing code into its own
 * error text. One test swaps the process-wide clock and must put it back before it ends.
 */
#include <gtest/gtest.h>

#include "command_output.h"
#include "requirements.h"

#include <cstdio>
#include <random>
#include <regex>

#include "base/clock.h"
#include "commands/command.h"
#include "integrations/totp.h"

namespace quillet {
namespace {

// Shifts bytes in on the right and takes five bits at a time from the top. The single byte 0xFF
// gives 31 ('7') and leaves three bits; these are filled up with zeros to 28 ('4'), and padding
// makes it "74======".
std::string base32(const std::vector<unsigned char>& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (unsigned char b : bytes) {
    // Bits already used are not cleared. They drift out at the top of the unsigned value, and at
    // most 12 low bits (4 left over plus 8 new) are still needed.
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out += alphabet[(buffer >> bits) & 31];
    }
  }
  if (bits > 0) out += alphabet[(buffer << (5 - bits)) & 31];
  while (out.size() % 8) out += '=';
  return out;
}

// Line ends are cut off so that the output can be compared with a code directly.
std::string run(const std::string& command) {
  std::string out = testing_env::command_output(command);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(Totp, Rfc6238Sha1Vectors) {
  // The standard's SHA-1 key "12345678901234567890" in base32; codes are the last six digits.
  const std::string secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
  const std::pair<std::uint64_t, const char*> vectors[] = {
      {59, "287082"},         {1111111109, "081804"}, {1111111111, "050471"},
      {1234567890, "005924"}, {2000000000, "279037"}, {20000000000, "353130"},
  };
  for (const auto& [t, code] : vectors)
    EXPECT_EQ(totp::code_at(secret, t).value_or("fail"), code) << t;
}

TEST(Totp, AgreesWithOathtoolOnSecretsAsUsersPasteThem) {
  // The shell's "command -v" prints nothing for a program it cannot find, so empty output means
  // the tool is absent.
  QUILLET_REQUIRE_TOOL(!run("command -v oathtool").empty(), "oathtool");
  // The fixed seed gives the same keys and times on every run, so a failure can be repeated.
  std::mt19937_64 rng(20261213);
  for (int round = 0; round < 12; ++round) {
    // Key lengths run from 8 to 40 bytes, which covers different amounts of padding.
    std::vector<unsigned char> key(8 + rng() % 33);
    for (auto& b : key) b = static_cast<unsigned char>(rng());
    const std::string canonical = base32(key);
    // Lower case, grouped in fours with spaces or hyphens, padding kept.
    std::string pasted;
    for (size_t i = 0; i < canonical.size(); ++i) {
      // Even rounds group with spaces, odd rounds with hyphens: "ABCDEFGH" becomes "abcd efgh" or
      // "abcd-efgh". No separator goes in front of '='.
      if (i && i % 4 == 0 && canonical[i] != '=') pasted += round % 2 ? '-' : ' ';
      pasted += static_cast<char>(std::tolower(static_cast<unsigned char>(canonical[i])));
    }
    const std::uint64_t t = rng() % 4000000000ULL;
    const std::string expected =
        run("oathtool --totp -b -N @" + std::to_string(t) + " " + canonical);
    // Stops here with the tool's own output if it printed something other than a code.
    ASSERT_TRUE(std::regex_match(expected, std::regex("[0-9]{6}"))) << expected;
    EXPECT_EQ(totp::code_at(pasted, t).value_or("fail"), expected) << pasted << " @" << t;
    EXPECT_EQ(totp::code_at(canonical, t).value_or("fail"), expected);
  }
}

TEST(Totp, RefusesCharactersOutsideTheAlphabetAndEmptySecrets) {
  for (const char* bad : {"JBSWY3DP0", "JBSWY3DP1", "JBSWY3DP8", "JBSWY3DP9", "JBSW.Y3DP",
                          "JBSWÄY3DP", "", " - = ", "\t\n"}) {
    EXPECT_FALSE(totp::code_at(bad, 59).has_value()) << bad;
    auto r = dispatch_command("generate_totp", json{{"secret", bad}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "无效的 TOTP 密钥");
  }
}

// The host reads a secret as the vault core does: a code exactly where the page shows one.
TEST(Totp, ReadsSecretsAsTheVaultCoreDoes) {
  const std::string code = totp::code_at("JBFHX9CSUMMI2IFV", 59).value();
  for (const char* same : {"jbswy3dpehpk3pxp", " JBSW Y3DP\tEHPK-3PXP\n",
                           "JBFHX9CSUMMI2IFV====", "JBFHX9CSUMMI2IFV=\n",
                           "otpauth://totp/Mail:alice?secret=JBFHX9CSUMMI2IFV&issuer=Mail",
                           "OTPAUTH://totp/x?issuer=a&secret=jbsw+y3dp%20ehpk3pxp"})
    EXPECT_EQ(totp::code_at(same, 59).value_or("none"), code) << same;
  // Padding may stand only at the end, an underscore is no separator, and a link's label is not
  // taken for its secret.
  for (const char* none :
       {"JBSW=Y3DPEHPK3PXP", "=JBFHX9CSUMMI2IFV", "JBFHX9CSUMMI2IFV=A", "otpauth://totp/x?issuer=a",
        "otpauth://totp/x?secret=", "otpauth://totp/JBSWY3DP", "JBSWY3DP_EHPK3PXP"})
    EXPECT_FALSE(totp::code_at(none, 59).has_value()) << none;
}

// The command reads the host's clock: under a moved clock it gives the standard's codes, also
// past the year 2262, where a nanosecond count of the time no longer fits in 64 bits.
TEST(Totp, CommandGivesTheStandardsCodesUnderAMovedClock) {
  const std::string secret = "gezd gnbv gy3t qojq gezd gnbv gy3t qojq";
  const std::pair<std::uint64_t, const char*> vectors[] = {
      {59, "287082"},         {1111111109, "081804"}, {1111111111, "050471"},
      {1234567890, "005924"}, {2000000000, "279037"}, {20000000000, "353130"},
  };
  base::ManualClock clock;
  base::set_process_clock(&clock);
  for (const auto& [t, code] : vectors) {
    // The extra 999 ms must be cut off, not rounded: 59999 ms is still second 59, while 60 would
    // begin the next 30-second period.
    clock.set_ms(t * 1000 + 999);
    auto r = dispatch_command("generate_totp", json{{"secret", secret}});
    EXPECT_EQ(r ? r->get<std::string>() : r.error(), code) << t;
  }
  // The clock is a local object, so it has to be unset before the test returns. The loop uses
  // EXPECT because a failing ASSERT would leave early and skip this line.
  base::set_process_clock(nullptr);
}

TEST(Totp, CommandAnswersTheCurrentCode) {
  const auto before = totp::code_now("JBFHX9CSUMMI2IFV");
  auto r = dispatch_command("generate_totp", json{{"secret", "jbsw y3dp-ehpk 3pxp=="}});
  const auto after = totp::code_now("JBFHX9CSUMMI2IFV");
  ASSERT_TRUE(r.has_value()) << r.error();
  const std::string code = r->get<std::string>();
  EXPECT_TRUE(std::regex_match(code, std::regex("[0-9]{6}"))) << code;
  EXPECT_TRUE(code == before || code == after);  // a period may end between the calls
}

}  // namespace
}  // namespace quillet
