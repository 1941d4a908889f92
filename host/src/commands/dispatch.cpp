// Finds a command in the table, checks its arguments and runs its handler.
#include "commands/command.h"

#include <fmt/format.h>

namespace quillet {

namespace {
// Number takes integers and floating-point values alike. JSON null matches no kind, so the caller
// has to sort out nulls first.
bool kind_matches(const json& v, ArgKind kind) {
  switch (kind) {
    case ArgKind::Text:
      return v.is_string();
    case ArgKind::Boolean:
      return v.is_boolean();
    case ArgKind::Number:
      return v.is_number();
    case ArgKind::Object:
      return v.is_object();
  }
  return false;
}
}  // namespace

// The pointer leads into the table itself, so the caller must not free it; null means that no
// command has that exact, case-sensitive name.
const CommandSpec* find_command(std::string_view name) {
  for (const auto& spec : command_table())
    if (spec.name == name) return &spec;
  return nullptr;
}

CommandResult dispatch_command(std::string_view name, json raw) {
  const CommandSpec* spec = find_command(name);
  if (!spec) return std::unexpected(unknown_command_error(name));
  // Anything but an object, null included, counts as an empty argument list, so a command without
  // required arguments still runs.
  if (!raw.is_object()) raw = json::object();
  json accepted = json::object();
  // Only the declared camel-case names are read, in the listed order.
  for (const ArgSpec& arg : spec->args) {
    auto it = raw.find(std::string(arg.name));
    if (it == raw.end() || it->is_null()) {
      if (arg.required) return std::unexpected(argument_error(name, arg.name, true));
      continue;
    }
    if (!kind_matches(*it, arg.kind)) return std::unexpected(argument_error(name, arg.name, false));
    // Only declared names get this far, so an undeclared key in `raw` is dropped silently instead
    // of failing the call.
    accepted[std::string(arg.name)] = std::move(*it);
  }
  try {
    return spec->handler(Args(std::move(accepted)));
  } catch (const CommandFailure& e) {
    return std::unexpected(std::string(e.what()));
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(fmt::format("命令 {} 的数据无效: {}", name, e.what()));
  }
}

}  // namespace quillet
