#pragma once
// One handler per command; each area of the host implements its own.
#include "commands/command.h"

namespace quillet {

// host/src/store/ (the *_commands.cpp files, item_store.cpp, plugin_store.cpp, side_files.cpp)
CommandResult cmd_get_local_storage_info(const Args& args);
CommandResult cmd_load_local_vault_json(const Args& args);
CommandResult cmd_save_local_vault_json(const Args& args);
CommandResult cmd_save_vault_configs(const Args& args);
CommandResult cmd_load_identity_presets_json(const Args& args);
CommandResult cmd_save_identity_presets_json(const Args& args);
CommandResult cmd_load_client_session_json(const Args& args);
CommandResult cmd_save_client_session_json(const Args& args);
CommandResult cmd_open_local_storage_folder(const Args& args);
CommandResult cmd_pick_sync_folder(const Args& args);
CommandResult cmd_detect_cloud_drive_dirs(const Args& args);
CommandResult cmd_inspect_mirror_vault_file(const Args& args);
CommandResult cmd_watch_mirror_folder(const Args& args);
// One look at the watched mirror file: tells the page ("ql-mirror-changed") when it changed.
void mirror_watch_tick();
CommandResult cmd_sync_custom_folder(const Args& args);
CommandResult cmd_save_vault_export_file(const Args& args);
CommandResult cmd_save_attachment_file(const Args& args);
CommandResult cmd_get_system_download_dir(const Args& args);
CommandResult cmd_open_attachment_file(const Args& args);
CommandResult cmd_clear_opened_attachments(const Args& args);
// Removes the folder of opened attachments (at lock, start and exit).
void clear_opened_attachments();
CommandResult cmd_vault_exists(const Args& args);
CommandResult cmd_vault_create(const Args& args);
CommandResult cmd_vault_unlock(const Args& args);
CommandResult cmd_vault_upsert_item(const Args& args);
CommandResult cmd_vault_delete_item(const Args& args);
CommandResult cmd_vault_lock(const Args& args);
CommandResult cmd_list_installed_plugins(const Args& args);
CommandResult cmd_save_installed_plugin(const Args& args);
CommandResult cmd_remove_installed_plugin(const Args& args);
CommandResult cmd_load_plugin_runtime(const Args& args);
CommandResult cmd_save_plugin_runtime(const Args& args);
CommandResult cmd_fetch_remote_plugin_url(const Args& args);

// host/src/commands/window_commands.cpp
CommandResult cmd_open_external_url(const Args& args);
CommandResult cmd_open_system_folder(const Args& args);
CommandResult cmd_window_minimize(const Args& args);
CommandResult cmd_window_toggle_maximize(const Args& args);
CommandResult cmd_window_is_maximized(const Args& args);
CommandResult cmd_window_close(const Args& args);
CommandResult cmd_show_main_window(const Args& args);

// host/src/commands/server_check.cpp
struct ServerAddress {
  std::string host;  // lower case, IPv6 without brackets
  int port = 443;
};
// The host and port of an https:// address; nullopt for anything else (other schemes, user
// info, a bad port).
std::optional<ServerAddress> https_server_address(std::string_view url);
// The user's sentence for a certificate fault named by check_server_certificate ("" otherwise).
std::string certificate_problem_text(std::string_view reason, std::string_view host);
CommandResult cmd_check_server_certificate(const Args& args);

// host/src/integrations/integration_commands.cpp
CommandResult cmd_set_quick_search_shortcut(const Args& args);
CommandResult cmd_generate_totp(const Args& args);
CommandResult cmd_get_extension_bridge_status(const Args& args);
CommandResult cmd_dispatch_extension_handoff(const Args& args);
CommandResult cmd_autotype_credentials(const Args& args);
CommandResult cmd_poll_extension_requests(const Args& args);
CommandResult cmd_answer_extension_pairing(const Args& args);
CommandResult cmd_answer_extension_question(const Args& args);
CommandResult cmd_list_extension_pairings(const Args& args);
CommandResult cmd_remove_extension_pairing(const Args& args);
CommandResult cmd_get_extension_fill_report(const Args& args);

}  // namespace quillet
