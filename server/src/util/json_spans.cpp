/*
 * Vets JSON text in one streaming pass, then cuts out the raw text of each top-level member. The
 * two halves depend on their order: the scanner does hardly any checking of its own and relies on
 * checkJson having accepted the text. The spans it returns are views into the caller's buffer,
 * which must outlive them.
 */
#include "util/json_spans.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace quillet::server {
namespace {

struct Scanner {
  std::string_view s;
  std::size_t i = 0;

  void ws() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  void string() {  // at the opening quote
    // A backslash skips the next character as well, so an escaped quote does not end the string.
    // The index ends just past the closing quote.
    ++i;
    while (i < s.size() && s[i] != '"') i += (s[i] == '\\') ? 2 : 1;
    ++i;
  }
  void value() {
    ws();
    if (i >= s.size()) return;
    char c = s[i];
    if (c == '"') {
      string();
    } else if (c == '{' || c == '[') {
      // Nested containers: count depth, skipping strings (they may hold brackets).
      int depth = 0;
      while (i < s.size()) {
        char d = s[i];
        if (d == '"') {
          string();
          continue;
        }
        if (d == '{' || d == '[') ++depth;
        if (d == '}' || d == ']') {
          if (--depth == 0) {
            ++i;
            return;
          }
        }
        ++i;
      }
    } else {
      while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && s[i] != ' ' &&
             s[i] != '\n' && s[i] != '\r' && s[i] != '\t')
        ++i;
    }
  }
};

using json = nlohmann::json;

// nlohmann's event parser keeps its own state on the heap, so deep input costs no stack here.
class Guard final : public nlohmann::json_sax<json> {
 public:
  explicit Guard(int maxDepth) : maxDepth_(maxDepth) {}
  JsonCheck result = JsonCheck::Ok;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    // The parser reports keys only inside an object, so the top entry holds a name set. insert
    // returns false in second for a name already seen, and returning false stops the parse.
    if (open_.back() && open_.back()->insert(name).second) return true;
    result = JsonCheck::DuplicateName;
    return false;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    if (result == JsonCheck::Ok) result = JsonCheck::Malformed;
    return false;
  }

 private:
  bool open(bool object) {
    // Checked before the push, so with a limit of 64 the 65th nested container is refused. Arrays
    // push an empty optional, which makes them count towards the depth and keeps each close paired
    // with its open.
    if (int(open_.size()) >= maxDepth_) {
      result = JsonCheck::TooDeep;
      return false;
    }
    open_.emplace_back();
    if (object) open_.back().emplace();
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
  int maxDepth_;
  std::vector<std::optional<std::unordered_set<std::string>>> open_;  // names per open object
};

}  // namespace

JsonCheck checkJson(std::string_view text, int maxDepth) {
  Guard guard(maxDepth);
  try {
    // The flags demand that nothing follows the document and that comments are errors.
    if (json::sax_parse(text, &guard, json::input_format_t::json, true, false)) return guard.result;
  } catch (const std::exception&) {
    return JsonCheck::Malformed;
  }
  return guard.result == JsonCheck::Ok ? JsonCheck::Malformed : guard.result;
}

std::unordered_map<std::string, std::string_view> topLevelMemberSpans(std::string_view text) {
  std::unordered_map<std::string, std::string_view> out;
  Scanner sc{text};
  sc.ws();
  if (sc.i >= text.size() || text[sc.i] != '{') return out;
  ++sc.i;
  while (true) {
    sc.ws();
    if (sc.i >= text.size() || text[sc.i] != '"') break;
    std::size_t keyStart = sc.i + 1;
    sc.string();
    // For {"a": [1,2]} keyStart is 2 and the scanner stands at 4, so the key is one character
    // long; the value then spans 6 to 11, exactly [1,2].
    std::string_view raw = text.substr(keyStart, sc.i - 1 - keyStart);
    std::string key(raw);
    if (raw.find('\\') != std::string_view::npos) {
      // The slice takes in both quotes, which makes it a complete JSON string whose escapes the
      // library can decode.
      json decoded = json::parse(text.substr(keyStart - 1, raw.size() + 2), nullptr, false);
      if (decoded.is_string()) key = decoded.get<std::string>();
    }
    sc.ws();
    ++sc.i;  // ':'
    sc.ws();
    std::size_t vStart = sc.i;
    sc.value();
    out[std::move(key)] = text.substr(vStart, sc.i - vStart);
    sc.ws();
    if (sc.i < text.size() && text[sc.i] == ',') {
      ++sc.i;
      continue;
    }
    break;
  }
  return out;
}

}  // namespace quillet::server
