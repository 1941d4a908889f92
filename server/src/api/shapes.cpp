/*
 * Validates the JSON form of encrypted objects by field presence, encoding and decoded byte
 * length; nothing is decrypted here. A validator returns an empty optional when the object is
 * acceptable and a message for the user when it is not, so a value means refusal. The small
 * helpers measure base64url fields and test the version and key point, and the larger checks are
 * built from them: a key map checks its wrapped keys, and a wrapped key checks its point.
 */
#include "api/shapes.hpp"

#include "util/codec.hpp"

namespace quillet::server::api::shapes {
namespace {

// A missing, non-string or undecodable field gives nullopt, which is unequal to any number.
// Callers can therefore write `!= 12u` or `== 32u` and refuse those cases along with a wrong
// length.
std::optional<std::size_t> b64urlSize(const json& v, const char* key) {
  auto it = v.find(key);
  if (it == v.end() || !it->is_string()) return std::nullopt;
  auto bytes = codec::base64urlDecode(it->get<std::string>());
  if (!bytes) return std::nullopt;
  return bytes->size();
}

// The type is tested before the conversion because get<long long>() would also turn 1.5 into 1.
bool isOne(const json& v) {
  auto it = v.find("v");
  return it != v.end() && (it->is_number_integer() || it->is_number_unsigned()) &&
         it->get<long long>() == 1;
}

// Exactly four members, of which kty, crv, x and y are required, leaves no room for an extra one
// such as the private value "d".
bool jwkPoint(const json& v) {
  if (!v.is_object() || v.size() != 4) return false;
  auto kty = v.find("kty"), crv = v.find("crv");
  if (kty == v.end() || crv == v.end() || *kty != "EC" || *crv != "P-256") return false;
  return b64urlSize(v, "x") == 32u && b64urlSize(v, "y") == 32u;
}

}  // namespace

std::optional<std::string> cipherEnvelope(const json& v) {
  const std::string bad = "加密数据的格式不对";
  for (const char* k : {"salt", "iv", "ciphertext"})
    if (!v.contains(k) || !v[k].is_string() || v[k].get<std::string>().empty()) return bad;
  const bool current = v.value("format", json()) == "quillet-envelope";
  auto decode = [&](const char* k) -> std::optional<std::string> {
    const std::string s = v[k].get<std::string>();
    if (auto b = codec::base64Decode(s)) return b;
    if (!current) return codec::hexDecode(s);  // older clients wrote hexadecimal
    return std::nullopt;
  };
  auto salt = decode("salt"), iv = decode("iv"), ct = decode("ciphertext");
  if (!salt || !iv || !ct || salt->size() != 16 || iv->size() != 12 || ct->size() < 16) return bad;
  if (auto it = v.find("iterations"); it != v.end() && !it->is_null()) {
    long long n = 0;
    if (it->is_number_integer() || it->is_number_unsigned())
      n = it->get<long long>();
    else if (it->is_string()) {
      try {
        std::size_t used = 0;
        n = std::stoll(it->get<std::string>(), &used);
        // stoll stops at the first character it cannot use: "10000x" yields 10000 with used = 5
        // against a size of 6, and is refused.
        if (used != it->get<std::string>().size()) return bad;
      } catch (...) {
        return bad;
      }
    } else
      return bad;
    if (n < 10000 || n > 5000000) return bad;
  }
  return std::nullopt;
}

std::optional<std::string> shareEnvelope(const json& v) {
  const std::string bad = "分享内容的格式不对";
  if (!isOne(v) || b64urlSize(v, "iv") != 12u) return bad;
  auto ct = b64urlSize(v, "ct");
  if (!ct || *ct < 16) return bad;
  // An explicit null counts as absent, here and for iter.
  const bool hasSalt = v.contains("salt") && !v["salt"].is_null();
  const bool hasIter = v.contains("iter") && !v["iter"].is_null();
  if (hasSalt != hasIter) return bad;  // a passphrase needs both, or neither is sent
  if (hasSalt) {
    if (b64urlSize(v, "salt") != 16u) return bad;
    const json& it = v["iter"];
    if (!(it.is_number_integer() || it.is_number_unsigned())) return bad;
    long long n = it.get<long long>();
    if (n < 10000 || n > 5000000) return bad;
  }
  return std::nullopt;
}

std::optional<std::string> publicJwk(const json& v) {
  if (!jwkPoint(v)) return "公钥的格式不对";
  return std::nullopt;
}

std::optional<std::string> wrappedKey(const json& v) {
  // v 1, ephemeral P-256 key, 12-byte IV, AES-GCM over 32 key bytes (48 bytes with the tag).
  if (!v.is_object() || !isOne(v) || !v.contains("epk") || !jwkPoint(v["epk"]) ||
      b64urlSize(v, "iv") != 12u || b64urlSize(v, "ct") != 48u)
    return "加密密钥的格式不对";
  return std::nullopt;
}

// Stops at the first bad entry. The names are not checked here; rotateKey compares them with the
// members.
std::optional<std::string> wrappedKeyMap(const json& v) {
  if (v.empty()) return "加密密钥列表不能为空";
  for (auto it = v.begin(); it != v.end(); ++it)
    if (auto why = wrappedKey(it.value())) return why;
  return std::nullopt;
}

std::optional<std::string> sealed(const json& v) {
  if (!isOne(v) || b64urlSize(v, "iv") != 12u) return "加密内容的格式不对";
  auto ct = b64urlSize(v, "ct");
  if (!ct || *ct < 16) return "加密内容的格式不对";
  return std::nullopt;
}

}  // namespace quillet::server::api::shapes
