/*
 * Binds each command name the page may call to its argument list and its handler. The dispatcher
 * looks a name up here, walks the listed arguments to check presence and JSON kind, and passes the
 * accepted ones to the handler in the same row. A key missing from a row is dropped before the
 * handler runs, so a handler that starts reading a new argument needs it added here as well.
 */
#include "commands/command.h"
#include "commands/handlers.h"

namespace quillet {

// Returns the same vector on every call. find_command hands out pointers to its elements, which
// stay valid because the table is const and never grows. Lookup takes the first row with an equal
// name, so names must be unique; otherwise the order of the rows does not matter.
const std::vector<CommandSpec>& command_table() {
  using K = ArgKind;
  // Built once, on the first call, and C++ makes that initialization thread-safe. The names are
  // views of string literals, so they outlive the table. Within a row the order of arguments
  // decides which error is reported: sync_custom_folder called with {} complains about `path`, not
  // `dataJson`. An argument marked false may be left out or null, so save_local_vault_json can be
  // entered with none of its six and has to cope with that itself. A value of the wrong kind is
  // refused even when optional: `delayMs` sent as "100" fails, 100 passes.
  static const std::vector<CommandSpec> table = {
      {"get_local_storage_info", {}, cmd_get_local_storage_info},
      {"load_local_vault_json", {{"customPath", K::Text, false}}, cmd_load_local_vault_json},
      {"save_local_vault_json", {{"dataJson", K::Text, false}, {"jsonData", K::Text, false}, {"content", K::Text, false}, {"customPath", K::Text, false}, {"mirrorPath", K::Text, false}, {"vaultsJson", K::Text, false}}, cmd_save_local_vault_json},
      {"save_vault_configs", {{"vaultsJson", K::Text, false}, {"targetDir", K::Text, false}}, cmd_save_vault_configs},
      {"load_identity_presets_json", {}, cmd_load_identity_presets_json},
      {"save_identity_presets_json", {{"presetsJson", K::Text, false}}, cmd_save_identity_presets_json},
      {"load_client_session_json", {}, cmd_load_client_session_json},
      {"save_client_session_json", {{"sessionJson", K::Text, false}}, cmd_save_client_session_json},
      {"open_local_storage_folder", {{"customPath", K::Text, false}}, cmd_open_local_storage_folder},
      {"pick_sync_folder", {{"initialDir", K::Text, false}}, cmd_pick_sync_folder},
      {"detect_cloud_drive_dirs", {}, cmd_detect_cloud_drive_dirs},
      {"inspect_mirror_vault_file", {{"path", K::Text, true}}, cmd_inspect_mirror_vault_file},
      {"sync_custom_folder", {{"path", K::Text, true}, {"dataJson", K::Text, true}}, cmd_sync_custom_folder},
      {"save_vault_export_file", {{"filename", K::Text, true}, {"content", K::Text, true}, {"targetDir", K::Text, false}}, cmd_save_vault_export_file},
      {"save_attachment_file", {{"filename", K::Text, true}, {"dataBase64", K::Text, true}}, cmd_save_attachment_file},
      {"get_system_download_dir", {}, cmd_get_system_download_dir},
      {"vault_exists", {}, cmd_vault_exists},
      {"vault_create", {{"password", K::Text, true}}, cmd_vault_create},
      {"vault_unlock", {{"password", K::Text, true}}, cmd_vault_unlock},
      {"vault_upsert_item", {{"item", K::Object, true}}, cmd_vault_upsert_item},
      {"vault_delete_item", {{"id", K::Text, true}}, cmd_vault_delete_item},
      {"vault_lock", {}, cmd_vault_lock},
      {"list_installed_plugins", {}, cmd_list_installed_plugins},
      {"save_installed_plugin", {{"pluginId", K::Text, true}, {"pluginJson", K::Text, true}}, cmd_save_installed_plugin},
      {"remove_installed_plugin", {{"pluginId", K::Text, true}}, cmd_remove_installed_plugin},
      {"load_plugin_runtime", {{"runtimeName", K::Text, true}}, cmd_load_plugin_runtime},
      {"save_plugin_runtime", {{"runtimeName", K::Text, true}, {"content", K::Text, true}}, cmd_save_plugin_runtime},
      {"fetch_remote_plugin_url", {{"url", K::Text, true}}, cmd_fetch_remote_plugin_url},
      {"open_external_url", {{"url", K::Text, true}}, cmd_open_external_url},
      {"open_system_folder", {{"path", K::Text, false}}, cmd_open_system_folder},
      {"window_minimize", {}, cmd_window_minimize},
      {"window_toggle_maximize", {}, cmd_window_toggle_maximize},
      {"window_is_maximized", {}, cmd_window_is_maximized},
      {"window_close", {}, cmd_window_close},
      {"show_main_window", {}, cmd_show_main_window},
      {"set_quick_search_shortcut", {{"accelerator", K::Text, true}}, cmd_set_quick_search_shortcut},
      {"generate_totp", {{"secret", K::Text, true}}, cmd_generate_totp},
      {"get_extension_bridge_status", {}, cmd_get_extension_bridge_status},
      {"dispatch_extension_handoff", {{"url", K::Text, false}, {"username", K::Text, false}, {"password", K::Text, false}, {"totp", K::Text, false}, {"mode", K::Text, false}, {"autoSubmit", K::Boolean, false}, {"focusBrowser", K::Boolean, false}}, cmd_dispatch_extension_handoff},
      {"autotype_credentials", {{"url", K::Text, false}, {"username", K::Text, false}, {"password", K::Text, false}, {"sequence", K::Text, false}, {"delayMs", K::Number, false}, {"skipOpen", K::Boolean, false}}, cmd_autotype_credentials},
  };
  return table;
}

}  // namespace quillet
