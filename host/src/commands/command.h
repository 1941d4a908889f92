#pragma once
// The page calls the host by command name with one JSON object of arguments.
// Every command is declared once in command_table.cpp with its argument list; the dispatcher
// checks presence and JSON kinds before the handler runs, so handlers only see valid input.
#include <expected>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet {

// Ordered: records reach the page with their fields in the documented order.
using json = nlohmann::ordered_json;

enum class ArgKind { Text, Boolean, Number, Object };

struct ArgSpec {
  std::string_view name;  // lower camel case; snake_case duplicates sent by the page are ignored
  ArgKind kind;
  bool required;
};

// The value of `name` in `values`; null when absent or JSON null.
const json* arg_value(const json& values, std::string_view name);

// Arguments after validation. Optional arguments sent as JSON null count as absent.
class Args {
 public:
  Args() = default;
  explicit Args(json values) : values_(std::move(values)) {}

  bool has(std::string_view name) const;
  std::optional<std::string> text(std::string_view name) const;
  // The same without a copy, valid while these Args live (for long texts such as the vault).
  std::optional<std::string_view> text_view(std::string_view name) const;
  std::optional<bool> boolean(std::string_view name) const;
  std::optional<double> number(std::string_view name) const;
  const json* object(std::string_view name) const;

  // Required arguments: present by construction once dispatch has validated them.
  std::string req_text(std::string_view name) const { return text(name).value_or(std::string()); }

 private:
  json values_ = json::object();
};

// A command answers a JSON value or one error sentence (Chinese, shown to the user as is).
using CommandResult = std::expected<json, std::string>;
using Handler = std::function<CommandResult(const Args&)>;

struct CommandSpec {
  std::string_view name;
  std::vector<ArgSpec> args;
  Handler handler;
};

// Thrown from deep inside a handler (e.g. by the data directory check) when the command cannot
// go on; its text is one sentence for the user and becomes the command's error.
class CommandFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The error of a command whose feature has not landed in this build yet.
CommandResult not_available(std::string_view command);

// The whole table: the 42 commands of the desktop and the 6 of extension pairing.
const std::vector<CommandSpec>& command_table();
const CommandSpec* find_command(std::string_view name);

// The bridge's own errors (unknown command, bad argument).
std::string unknown_command_error(std::string_view name);
std::string argument_error(std::string_view command, std::string_view arg, bool missing);

// Validates `raw` against the spec and runs the handler. Unknown names and bad arguments
// never reach a handler. The accepted values are moved out of `raw`, not copied. A handler's
// CommandFailure and any JSON error it lets out (a number beyond range, a value of the wrong
// type) become the command's error here, so no handler can throw past the bridge.
CommandResult dispatch_command(std::string_view name, json raw);

}  // namespace quillet
