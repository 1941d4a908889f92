#include "commands/command.h"

#include <fmt/format.h>

namespace quillet {

namespace {
const json* lookup(const json& values, std::string_view name) {
  auto it = values.find(std::string(name));
  if (it == values.end() || it->is_null()) return nullptr;
  return &*it;
}

bool kind_matches(const json& v, ArgKind kind) {
  switch (kind) {
    case ArgKind::Text: return v.is_string();
    case ArgKind::Boolean: return v.is_boolean();
    case ArgKind::Number: return v.is_number();
    case ArgKind::Object: return v.is_object();
  }
  return false;
}
}  // namespace

bool Args::has(std::string_view name) const { return lookup(values_, name) != nullptr; }

std::optional<std::string> Args::text(std::string_view name) const {
  const json* v = lookup(values_, name);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<bool> Args::boolean(std::string_view name) const {
  const json* v = lookup(values_, name);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<double> Args::number(std::string_view name) const {
  const json* v = lookup(values_, name);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

const json* Args::object(std::string_view name) const {
  const json* v = lookup(values_, name);
  return v && v->is_object() ? v : nullptr;
}

CommandResult not_available(std::string_view command) {
  return std::unexpected(fmt::format("该功能尚未开放: {}", command));
}

const CommandSpec* find_command(std::string_view name) {
  for (const auto& spec : command_table())
    if (spec.name == name) return &spec;
  return nullptr;
}

std::string unknown_command_error(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

std::string argument_error(std::string_view command, std::string_view arg, bool missing) {
  return missing ? fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}",
                               arg, command, command, arg)
                 : fmt::format("invalid args `{}` for command `{}`: invalid type", arg, command);
}

CommandResult dispatch_command(std::string_view name, const json& raw) {
  const CommandSpec* spec = find_command(name);
  if (!spec) return std::unexpected(unknown_command_error(name));
  const json empty = json::object();
  const json& values = raw.is_object() ? raw : empty;
  json accepted = json::object();
  // Only the declared camel-case names are read, in the listed order.
  for (const ArgSpec& arg : spec->args) {
    const json* v = lookup(values, arg.name);
    if (!v) {
      if (arg.required) return std::unexpected(argument_error(name, arg.name, true));
      continue;
    }
    if (!kind_matches(*v, arg.kind)) return std::unexpected(argument_error(name, arg.name, false));
    accepted[std::string(arg.name)] = *v;
  }
  return spec->handler(Args(std::move(accepted)));
}

}  // namespace quillet
