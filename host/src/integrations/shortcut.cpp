/*
 * Turns accelerator texts such as "Ctrl+K" into keybinder strings and keeps at most one of them
 * bound to the handler that shows the main window and emits the quick-search event. install() has
 * to succeed before set() can bind anything. set() releases the old binding, translates and binds
 * the new text, and stores it in a lock-guarded slot that current() reads. The slot holds the
 * user's spelling, not the keybinder form, so unbinding translates it again.
 */
#include "integrations/shortcut.h"

#include <array>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/poison_lock.h"
#include "base/text.h"
#include "platform/desktop.h"
#include "platform/hotkey.h"

namespace quillet::shortcut {
namespace {

// Holds the trimmed text of the bound accelerator, or nullopt when none is bound. Being a
// function-local static, it is built on first use.
PoisonLock<std::optional<std::string>>& slot() {
  static PoisonLock<std::optional<std::string>> s;
  return s;
}

// Result of platform::hotkey::init(); while it is false, set() neither binds nor unbinds.
bool installed = false;

// One row of the tables below. Tokens are lowered before the comparison, so a text entry with
// capitals would never match.
struct Name {
  std::string_view text, keybinder;
};

// Modifier words of accelerator texts (lower case) and their keybinder form.
constexpr std::array<Name, 12> kModifiers = {{{"ctrl", "<Ctrl>"},
                                              {"control", "<Ctrl>"},
                                              {"commandorcontrol", "<Ctrl>"},
                                              {"cmdorctrl", "<Ctrl>"},
                                              {"alt", "<Alt>"},
                                              {"option", "<Alt>"},
                                              {"shift", "<Shift>"},
                                              {"super", "<Super>"},
                                              {"meta", "<Super>"},
                                              {"win", "<Super>"},
                                              {"cmd", "<Super>"},
                                              {"command", "<Super>"}}};

// Main keys beyond letters, digits and F-keys (lower case) and their X keysym names.
constexpr std::array<Name, 42> kKeys = {{
    {"space", "space"},
    {"enter", "Return"},
    {"return", "Return"},
    {"tab", "Tab"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"del", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"arrowup", "Up"},
    {"arrowdown", "Down"},
    {"arrowleft", "Left"},
    {"arrowright", "Right"},
    {"plus", "plus"},
    {"minus", "minus"},
    {"-", "minus"},
    {"equal", "equal"},
    {"=", "equal"},
    {"comma", "comma"},
    {",", "comma"},
    {"period", "period"},
    {".", "period"},
    {"slash", "slash"},
    {"/", "slash"},
    {"backslash", "backslash"},
    {"\\", "backslash"},
    {"semicolon", "semicolon"},
    {";", "semicolon"},
    {"quote", "apostrophe"},
    {"'", "apostrophe"},
    {"backquote", "grave"},
    {"`", "grave"},
    {"printscreen", "Print"},
}};

std::optional<std::string> main_key(const std::string& lower) {
  if (lower.size() == 1 &&
      ((lower[0] >= 'a' && lower[0] <= 'z') || (lower[0] >= '0' && lower[0] <= '9')))
    return lower;
  // A short token starting with f is read as an F-key: "f5" gives "F5", while "f0" and "f25" are
  // refused. No word in kKeys starts with f, so returning early hides none of them.
  if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f') {
    int n = 0;
    for (size_t i = 1; i < lower.size(); ++i) {
      if (lower[i] < '0' || lower[i] > '9') return std::nullopt;
      n = n * 10 + (lower[i] - '0');
    }
    if (n >= 1 && n <= 24) return fmt::format("F{}", n);
    return std::nullopt;
  }
  for (const auto& k : kKeys)
    if (lower == k.text) return std::string(k.keybinder);
  return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> to_keybinder(std::string_view accelerator) {
  std::vector<std::string> tokens;
  size_t start = 0;
  while (true) {
    // Two adjacent or trailing plus signs leave an empty token, which is rejected below; the plus
    // key itself has to be written as "plus".
    size_t plus = accelerator.find('+', start);
    tokens.push_back(base::trim(
        accelerator.substr(start, plus == std::string_view::npos ? plus : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  std::string modifiers;
  std::optional<std::string> key;
  for (const auto& token : tokens) {
    if (token.empty())
      return std::unexpected(std::string("组合键格式不正确，按键之间只能用一个“+”连接"));
    const std::string lower = base::ascii_lower(token);
    bool is_modifier = false;
    for (const auto& m : kModifiers)
      if (lower == m.text) {
        if (key) return std::unexpected(std::string("修饰键必须写在主键之前"));
        // Synonyms share one keybinder form, so this test keeps each modifier once:
        // "Ctrl+Control+K" becomes "<Ctrl>k".
        if (modifiers.find(m.keybinder) == std::string::npos) modifiers += m.keybinder;
        is_modifier = true;
      }
    if (is_modifier) continue;
    if (key) return std::unexpected(std::string("组合键只能包含一个主键"));
    key = main_key(lower);
    if (!key) return std::unexpected(fmt::format("无法识别的按键“{}”", token));
  }
  if (!key) return std::unexpected(std::string("组合键缺少主键"));
  return modifiers + *key;
}

void install() {
  // Once init has succeeded, further calls do nothing; after a failure the next call tries again.
  if (installed) return;
  installed = platform::hotkey::init();
}

void summon() {
  // Each step is independent: a failure of one does not stop the next.
  platform::desktop().show_main_window();
  platform::desktop().emit_event("ql-quick-search", nullptr);
}

std::expected<std::string, std::string> set(std::string_view accelerator) {
  // The lock is held until the function returns, so two calls cannot interleave their unbinding
  // and binding.
  auto locked = slot().lock();
  if (!locked) return std::unexpected(std::string(kStateBroken));
  std::optional<std::string>& current = **locked;
  // The slot is emptied before the new text is examined. A set() that fails later therefore leaves
  // no shortcut registered, and the previous one is not restored.
  if (auto previous = std::exchange(current, std::nullopt)) {
    if (auto keystring = to_keybinder(*previous); keystring && installed)
      platform::hotkey::unbind(*keystring);
  }
  const std::string text = base::trim(accelerator);
  if (text.empty()) return std::string();
  auto failed = [&text](std::string_view reason) {
    return std::unexpected(
        fmt::format("快捷键 {} 设置失败，可能已被其他软件占用：{}", text, reason));
  };
  auto keystring = to_keybinder(text);
  if (!keystring) return failed(keystring.error());
  // to_keybinder only checks words against its tables; whether the platform understands the whole
  // combination is decided here, before binding.
  if (!platform::hotkey::parses(*keystring))
    return failed(fmt::format("无法识别的按键组合“{}”", *keystring));
  if (!installed) return failed("系统快捷键服务未启动");
  if (!platform::hotkey::bind(*keystring, summon))
    return failed("系统拒绝注册该组合键，它已被其他程序占用");
  // Stored only after the binding succeeded, so current() does not report a text that was refused.
  current = text;
  return text;
}

// An empty answer means either that no shortcut is set or that the lock is unusable.
std::string current() {
  auto locked = slot().lock();
  if (!locked) return {};
  return (*locked)->value_or(std::string());
}

void poison_for_testing() { slot().poison_for_testing(); }

}  // namespace quillet::shortcut
