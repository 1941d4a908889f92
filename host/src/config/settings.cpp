/*
 * Looks a setting up first in the environment and then in the compiled-in JSON, which is parsed
 * once on first use; text that is no JSON object counts as empty.
 */
#include "config/settings.h"

#include <cstdlib>

#include "config/embedded.h"

namespace quillet {

namespace {
const nlohmann::json& compiled() {
  static const nlohmann::json values = [] {
    auto parsed = nlohmann::json::parse(data_file("settings.json"), nullptr, false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
  }();
  return values;
}
}  // namespace

std::string setting(std::string_view name) {
  std::string env_name = "QUILLET_" + std::string(name);
  // A variable that is set but empty still wins, so an override can blank a compiled value.
  if (const char* v = std::getenv(env_name.c_str())) return v;
  auto it = compiled().find(std::string(name));
  return it != compiled().end() && it->is_string() ? it->get<std::string>() : std::string();
}

nlohmann::json effective_settings() {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, value] : compiled().items()) out[key] = setting(key);
  return out;
}

}  // namespace quillet
