/*
 * Walks a JSON object once, without building a tree, and maps each top-level name to the slice of
 * text holding its value. The scanner only finds where tokens end and checks no syntax, hence the
 * need for valid input. Keys and values are views into the caller's text, which must outlive the
 * map.
 */
#include "util/json_spans.hpp"

#include <string>

namespace quillet::server {
namespace {

struct Scanner {
  std::string_view s;
  std::size_t i = 0;

  void ws() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  void string() {  // at the opening quote
    // A backslash steps over two characters, so an escaped quote does not end the string; i
    // finishes just past the closing quote.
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
          // For [1,{"a":2}] depth runs 1, 2, 1, 0, and the span ends just past the outer bracket.
          if (--depth == 0) {
            ++i;
            return;
          }
        }
        ++i;
      }
    } else {
      // Numbers, true, false and null run up to a delimiter, which is left unread so the caller
      // can still see the comma.
      while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && s[i] != ' ' &&
             s[i] != '\n' && s[i] != '\r' && s[i] != '\t')
        ++i;
    }
  }
};

}  // namespace

std::unordered_map<std::string_view, std::string_view> topLevelMemberSpans(std::string_view text) {
  std::unordered_map<std::string_view, std::string_view> out;
  Scanner sc{text};
  sc.ws();
  if (sc.i >= text.size() || text[sc.i] != '{') return out;
  ++sc.i;
  while (true) {
    sc.ws();
    if (sc.i >= text.size() || text[sc.i] != '"') break;
    std::size_t keyStart = sc.i + 1;
    sc.string();
    // Member names with escapes never match the plain names we look up; keep them raw.
    std::string_view key = text.substr(keyStart, sc.i - 1 - keyStart);
    sc.ws();
    ++sc.i;  // ':'
    sc.ws();
    std::size_t vStart = sc.i;
    sc.value();
    out[key] = text.substr(vStart, sc.i - vStart);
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
