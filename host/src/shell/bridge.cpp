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
  const post = (message) => {
    let text;
    try { text = JSON.stringify({ ...message, key }); } catch (e) { return Promise.reject(String(e && e.message || e)); }
    return channel.postMessage(text).then((raw) => {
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
  static CommandQueue q(run_shell_message, [](std::function<void()> fn) {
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

void answer(WebKitScriptMessageReply* reply, JSCContext* context, const CommandResult& result) {
  json out = result ? json{{"ok", true}, {"value", *result}}
                    : json{{"ok", false}, {"error", result.error()}};
  std::string text = dump(out);
  JSCValue* value = jsc_value_new_string(context, text.c_str());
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
  json message;
  if (jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    message = json::parse(text, nullptr, false);
    g_free(text);
  }
  if (!message.is_object()) {
    answer(reply, context, std::unexpected(std::string("invalid message")));
    return TRUE;
  }
  // The channel exists in every frame of the view; only the app's own top frame may use it.
  if (!from_main_frame(message)) {
    answer(reply, context, std::unexpected(std::string("此页面无权调用桌面端命令")));
    return TRUE;
  }
  message.erase("key");
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  queue().push(std::move(message), [reply, context](const CommandResult& result) {
    answer(reply, context, result);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
  return TRUE;
}

}  // namespace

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
         key->get_ref<const std::string&>() == frame_key();
}

CommandResult run_shell_message(const json& message) {
  std::string op = message.value("op", "");
  if (op == "invoke") {
    auto it = message.find("command");
    if (it == message.end() || !it->is_string()) return std::unexpected(unknown_command_error(""));
    auto args = message.find("args");
    return dispatch_command(it->get<std::string>(), args == message.end() ? json::object() : *args);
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
