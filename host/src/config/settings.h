#pragma once
// Build settings (data/settings.json, compiled in), each overridable at run time by the
// environment variable QUILLET_<NAME>.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillet {

// The effective value of one setting; empty when unknown.
std::string setting(std::string_view name);

// Every setting with overrides applied, as a JSON object (handed to the page at start).
nlohmann::json effective_settings();

}  // namespace quillet
