#pragma once
// The page's side of the host: window.__QUILLET_SHELL__ injected at document start, and the
// script message channel whose messages feed the one command queue.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "shell/command_queue.h"

namespace quillet::shell {

// The user script that defines window.__QUILLET_SHELL__ (and __QUILLET_SETTINGS__).
std::string shell_script(const nlohmann::json& settings);

// The key the top frame's shell script adds to every message, and the check of it: the message
// channel is reachable from every frame, the script (and so the key) only from the top one.
const std::string& frame_key();
bool from_main_frame(const json& message);

// The call a message of the shell script carries: its JSON text, or [that text, long text, ...]
// with each long text put under the argument name the call's "texts" lists at its place. nullopt
// for anything else, and for long texts sent without the top frame's key.
std::optional<json> read_message(JSCValue* value);

// What the page receives for a result: the JSON answer {"ok":..} as text, or for a long text
// result ["text", the text] (valid UTF-8 without NUL bytes only).
JSCValue* reply_value(JSCContext* context, const CommandResult& result);

// Runs one message of the page: {"op":"invoke","command":..,"args":{..}} or a shell operation.
CommandResult run_shell_message(json message);

// Adds the shell script to `content` and answers its channel through the queue.
void install_bridge(WebKitUserContentManager* content);

}  // namespace quillet::shell
