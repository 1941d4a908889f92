#include "shell/bridge.h"

#include <gtk/gtk.h>

#include "base/crypto.h"
#include "commands/command.h"
#include "config/settings.h"
#include "shell/clipboard.h"
#include "shell/main_window.h"

namespace quillet::shell {

namespace {

constexpr const char* kChannel = "quillet";

// The shell object. Every call is one message on the channel; the host answers with a JSON
// text {"ok":true,"value":..} or {"ok":false,"error":"..."} so that errors reach the page as
// their plain text.
constexpr const char* kShellScript = R"JS((() => {
  'use strict';
  if (window.__QUILLET_SHELL__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.quillet;
  if (!channel) return;
  // Only this frame knows the key; a subframe that posts on the channel itself is refused.
  const key = __KEY__;
  // Long text arguments (the vault envelope) travel as strings of their own beside the message,
  // so they are neither escaped into it here nor parsed back out of it in the host, nor copied
  // on their way to the command. A long text result comes back the same way, as [marker, text].
  const LONG = 32768;
  const post = (message) => {
    let text;
    const texts = [];
    try {
      let m = message;
      const args = message.args;
      if (args && typeof args === 'object' && !Array.isArray(args)) {
        let rest = null;
        const names = [];
        for (const [name, value] of Object.entries(args)) {
          if (typeof value !== 'string' || value.length < LONG) continue;
          rest ??= { ...args };
          delete rest[name];
          names.push(name);
          texts.push(value);
        }
        if (rest) m = { ...message, args: rest, texts: names };
      }
      text = JSON.stringify({ ...m, key });
    } catch (e) { return Promise.reject(String(e && e.message || e)); }
    return channel.postMessage(texts.length ? [text, ...texts] : text).then((raw) => {
      if (Array.isArray(raw)) return raw[1];
      const answer = JSON.parse(raw);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  };
  const command = (name) => () => post({ op: 'invoke', command: name, args: {} });
  const listeners = new Map();
  let nextId = 1;
  const shell = {
    invoke(name, args) {
      return post({ op: 'invoke', command: String(name), args: args === undefined ? {} : args });
    },
    listen(event, handler) {
      const name = String(event);
      const id = nextId++;
      if (!listeners.has(name)) listeners.set(name, new Map());
      listeners.get(name).set(id, handler);
      return () => { const set = listeners.get(name); if (set) set.delete(id); };
    },
    window: Object.freeze({
      startDragging: () => post({ op: 'startDragging' }),
      minimize: command('window_minimize'),
      toggleMaximize: command('window_toggle_maximize'),
      isMaximized: command('window_is_maximized'),
      close: command('window_close'),
      show: command('show_main_window'),
      setBackgroundColor: (color) => post({ op: 'setBackgroundColor', color: String(color) }),
    }),
    clipboard: Object.freeze({
      // { secret: true } asks clipboard managers to keep the text out of their history.
      writeText: (text, options) => post({ op: 'writeText', text: String(text ?? ''), secret: !!(options && options.secret) }),
      // Empties the clipboard if it still holds what the page put there last.
      wipe: () => post({ op: 'wipeClipboard' }),
    }),
  };
  Object.defineProperty(shell, '__emit', {
    value(name, payload) {
      const set = listeners.get(name);
      if (!set) return;
      for (const handler of [...set.values()]) {
        try { handler({ event: name, payload }); } catch (e) { console.error(e); }
      }
    },
  });
  Object.defineProperty(window, '__QUILLET_SHELL__', { value: Object.freeze(shell), enumerable: true });
  window.__QUILLET_SETTINGS__ = Object.freeze(__SETTINGS__);
})();)JS";

std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

CommandQueue& queue() {
  static CommandQueue q(
      [](json& message) { return run_shell_message(std::move(message)); },
      [](std::function<void()> fn) {
        auto* task = new std::function<void()>(std::move(fn));
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) -> gboolean {
              (*static_cast<std::function<void()>*>(data))();
              return G_SOURCE_REMOVE;
            },
            task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
      });
  return q;
}

constexpr std::size_t kLongText = 32768;

// The string's UTF-8 bytes, NUL characters included.
std::string take_string(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(bytes ? g_bytes_get_data(bytes, &size) : nullptr);
  std::string out = data ? std::string(data, size) : std::string();
  if (bytes) g_bytes_unref(bytes);
  return out;
}

void answer(WebKitScriptMessageReply* reply, JSCContext* context, const CommandResult& result) {
  JSCValue* value = reply_value(context, result);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
  JSCContext* context = jsc_value_get_context(value);
  MainWindow* main = MainWindow::find();
  if (!main || !main->page_is_trusted()) {
    answer(reply, context, std::unexpected(std::string("此页面无权调用桌面端命令")));
    return TRUE;
  }
  std::optional<json> message = read_message(value);
  if (!message) {
    answer(reply, context, std::unexpected(std::string("invalid message")));
    return TRUE;
  }
  // The channel exists in every frame of the view; only the app's own top frame may use it.
  if (!from_main_frame(*message)) {
    answer(reply, context, std::unexpected(std::string("此页面无权调用桌面端命令")));
    return TRUE;
  }
  message->erase("key");
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  queue().push(std::move(*message), [reply, context](const CommandResult& result) {
    answer(reply, context, result);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
  return TRUE;
}

}  // namespace

// Long texts a command answers (the vault file) go back as [marker, text], unescaped; the
// shell script returns the text as it is.
JSCValue* reply_value(JSCContext* context, const CommandResult& result) {
  JSCValue* value = nullptr;
  const std::string* text =
      result && result->is_string() ? &result->get_ref<const std::string&>() : nullptr;
  // Valid UTF-8 without NUL bytes passes as a C string unchanged; anything else keeps the
  // escaping of the JSON answer.
  if (text && text->size() >= kLongText &&
      g_utf8_validate(text->data(), gssize(text->size()), nullptr)) {
    const char* parts[] = {"text", text->c_str(), nullptr};
    value = jsc_value_new_array_from_strv(context, parts);
  } else {
    json out = result ? json{{"ok", true}, {"value", *result}}
                      : json{{"ok", false}, {"error", result.error()}};
    value = jsc_value_new_string(context, dump(out).c_str());
  }
  return value;
}

// A message is the JSON text of the call, or [that text, long text, ...] where the call's
// "texts" names the argument each long text belongs to. Anything else is refused.
std::optional<json> read_message(JSCValue* value) {
  if (jsc_value_is_string(value)) {
    json message = json::parse(take_string(value), nullptr, false);
    if (!message.is_object()) return std::nullopt;
    return message;
  }
  if (!jsc_value_is_array(value)) return std::nullopt;
  JSCValue* length_value = jsc_value_object_get_property(value, "length");
  const int length = jsc_value_to_int32(length_value);
  g_object_unref(length_value);
  JSCValue* head = jsc_value_object_get_property_at_index(value, 0);
  json message =
      jsc_value_is_string(head) ? json::parse(take_string(head), nullptr, false) : json();
  g_object_unref(head);
  if (!message.is_object() || !from_main_frame(message)) return std::nullopt;
  auto names = message.find("texts");
  if (names == message.end() || !names->is_array() || names->size() + 1 != std::size_t(length) ||
      message.value("op", "") != "invoke")
    return std::nullopt;
  auto args = message.find("args");
  if (args == message.end() || !args->is_object()) return std::nullopt;
  for (std::size_t i = 0; i < names->size(); ++i) {
    const json& name = (*names)[i];
    JSCValue* part = jsc_value_object_get_property_at_index(value, guint(i + 1));
    const bool ok = name.is_string() && jsc_value_is_string(part);
    if (ok) (*args)[name.get<std::string>()] = take_string(part);
    g_object_unref(part);
    if (!ok) return std::nullopt;
  }
  message.erase("texts");
  return message;
}

std::string shell_script(const nlohmann::json& settings) {
  std::string script = kShellScript;
  auto fill = [&](const std::string& token, const json& value) {
    script.replace(script.find(token), token.size(),
                   value.dump(-1, ' ', true, json::error_handler_t::replace));
  };
  fill("__KEY__", frame_key());
  fill("__SETTINGS__", settings);
  return script;
}

const std::string& frame_key() {
  // Random per process: the script that holds it is injected into the top frame only.
  static const std::string key = base::random_hex(16);
  return key;
}

bool from_main_frame(const json& message) {
  auto key = message.find("key");
  return key != message.end() && key->is_string() &&
         base::constant_time_equal(key->get_ref<const std::string&>(), frame_key());
}

CommandResult run_shell_message(json message) {
  std::string op = message.value("op", "");
  if (op == "invoke") {
    auto it = message.find("command");
    if (it == message.end() || !it->is_string()) return std::unexpected(unknown_command_error(""));
    auto args = message.find("args");
    // The arguments move on: a long text is not copied on its way to the handler.
    return dispatch_command(it->get<std::string>(),
                            args == message.end() ? json::object() : std::move(*args));
  }
  MainWindow* main = MainWindow::find();
  if (op == "startDragging") {
    if (main) main->start_dragging();
    return json(nullptr);
  }
  if (op == "setBackgroundColor") {
    auto color = message.find("color");
    if (!main) return std::unexpected(std::string("主窗口不可用"));
    if (color == message.end() || !color->is_string() ||
        !main->set_background_color(color->get<std::string>()))
      return std::unexpected(std::string("无效的颜色值"));
    return json(nullptr);
  }
  if (op == "writeText") {
    auto text = message.find("text");
    if (text == message.end() || !text->is_string())
      return std::unexpected(std::string("无效的剪贴板文本"));
    auto secret = message.find("secret");
    clipboard::write_text(text->get<std::string>(),
                          secret != message.end() && secret->is_boolean() && secret->get<bool>());
    return json(nullptr);
  }
  if (op == "wipeClipboard") {
    clipboard::wipe_own();
    return json(nullptr);
  }
  return std::unexpected("unknown shell operation: " + op);
}

void install_bridge(WebKitUserContentManager* content) {
  std::string script = shell_script(effective_settings());
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  g_signal_connect(content, "script-message-with-reply-received::quillet", G_CALLBACK(on_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel,
                                                                         nullptr);
}

}  // namespace quillet::shell
