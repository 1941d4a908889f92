// Argument access and the bridge's error texts, shared by every command handler.
#include "commands/command.h"

#include <fmt/format.h>

namespace quillet {

// The result points into `values` and is valid only while that object lives unchanged.
const json* arg_value(const json& values, std::string_view name) {
  auto it = values.find(std::string(name));
  if (it == values.end() || it->is_null()) return nullptr;
  return &*it;
}

bool Args::has(std::string_view name) const { return arg_value(values_, name) != nullptr; }

std::optional<std::string> Args::text(std::string_view name) const {
  const json* v = arg_value(values_, name);
  // A value of another kind reads as absent, so callers cannot tell the two apart here; dispatch
  // has already rejected such values.
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<std::string_view> Args::text_view(std::string_view name) const {
  const json* v = arg_value(values_, name);
  if (!v || !v->is_string()) return std::nullopt;
  // get_ref yields the stored string itself, so the view borrows from values_ where text() copies.
  return std::string_view(v->get_ref<const std::string&>());
}

std::optional<bool> Args::boolean(std::string_view name) const {
  const json* v = arg_value(values_, name);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<double> Args::number(std::string_view name) const {
  const json* v = arg_value(values_, name);
  if (!v || !v->is_number()) return std::nullopt;
  // Integers are accepted too and converted to double, which is exact up to 2^53.
  return v->get<double>();
}

const json* Args::object(std::string_view name) const {
  const json* v = arg_value(values_, name);
  return v && v->is_object() ? v : nullptr;
}

CommandResult not_available(std::string_view command) {
  return std::unexpected(fmt::format("该功能尚未开放: {}", command));
}

std::string unknown_command_error(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

std::string argument_error(std::string_view command, std::string_view arg, bool missing) {
  // For `url` of open_external_url, a missing key gives "invalid args `url` for command
  // `open_external_url`: command open_external_url missing required key url"; a wrong kind ends in
  // "invalid type".
  return missing
             ? fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}",
                           arg, command, command, arg)
             : fmt::format("invalid args `{}` for command `{}`: invalid type", arg, command);
}

}  // namespace quillet
