/*
 * Connects global key combinations to C++ handlers through keybinder. One C callback serves every
 * binding and finds its handler by keystring, so the map and keybinder's registrations must change
 * together.
 */
#include <gtk/gtk.h>
#include <keybinder.h>

#include <map>

#include "platform/hotkey.h"

namespace quillet::platform::hotkey {
namespace {

// Handlers by keystring; main thread only, like keybinder itself.
std::map<std::string, std::function<void()>>& handlers() {
  static std::map<std::string, std::function<void()>> h;
  return h;
}

void on_key(const char* keystring, void*) {
  auto it = handlers().find(keystring);
  if (it != handlers().end() && it->second) it->second();
}

}  // namespace

bool init() {
  keybinder_init();
  return true;
}

bool parses(const std::string& keystring) {
  guint keyval = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(keystring.c_str(), &keyval, &mods);
  // GTK sets keyval to 0 when parsing fails.
  return keyval != 0;
}

bool bind(const std::string& keystring, std::function<void()> on_press) {
  if (!keybinder_bind(keystring.c_str(), on_key, nullptr)) return false;
  // Stored only after keybinder accepts; binding the same keystring again replaces its earlier
  // handler.
  handlers()[keystring] = std::move(on_press);
  return true;
}

void unbind(const std::string& keystring) {
  keybinder_unbind_all(keystring.c_str());
  handlers().erase(keystring);
}

}  // namespace quillet::platform::hotkey
