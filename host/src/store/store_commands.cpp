/*
 * Answers every storage, vault and plugin command with not_available, passing the command's own
 * name. The functions ignore their arguments, touch no files and share no state, so they can be
 * called in any order. Several of them are also defined in plugin_store.cpp and side_files.cpp
 * under the same namespace and signature, so one program cannot link both definitions of such a
 * command.
 */
#include "lib/handlers.h"

namespace quillet {

// The string is the function's name without "cmd_". Nothing ties the two together, so a renamed or
// copied line needs both changed.
CommandResult cmd_get_local_storage_info(const Args&) { return not_available("get_local_storage_info"); }
CommandResult cmd_load_local_vault_json(const Args&) { return not_available("load_local_vault_json"); }
CommandResult cmd_save_local_vault_json(const Args&) { return not_available("save_local_vault_json"); }
CommandResult cmd_save_vault_configs(const Args&) { return not_available("save_vault_configs"); }
CommandResult cmd_load_identity_presets_json(const Args&) { return not_available("load_identity_presets_json"); }
CommandResult cmd_save_identity_presets_json(const Args&) { return not_available("save_identity_presets_json"); }
// Unlike the version in side_files.cpp, this does not look for a session file, so an absent one is
// not reported as null.
CommandResult cmd_load_client_session_json(const Args&) { return not_available("load_client_session_json"); }
CommandResult cmd_save_client_session_json(const Args&) { return not_available("save_client_session_json"); }
CommandResult cmd_open_local_storage_folder(const Args&) { return not_available("open_local_storage_folder"); }
CommandResult cmd_pick_sync_folder(const Args&) { return not_available("pick_sync_folder"); }
CommandResult cmd_detect_cloud_drive_dirs(const Args&) { return not_available("detect_cloud_drive_dirs"); }
CommandResult cmd_inspect_mirror_vault_file(const Args&) { return not_available("inspect_mirror_vault_file"); }
CommandResult cmd_sync_custom_folder(const Args&) { return not_available("sync_custom_folder"); }
CommandResult cmd_save_vault_export_file(const Args&) { return not_available("save_vault_export_file"); }
CommandResult cmd_save_attachment_file(const Args&) { return not_available("save_attachment_file"); }
CommandResult cmd_get_system_download_dir(const Args&) { return not_available("get_system_download_dir"); }
// The vault commands keep no record of one another: creating or unlocking here has no effect on
// what a later upsert, delete or lock answers.
CommandResult cmd_vault_exists(const Args&) { return not_available("vault_exists"); }
CommandResult cmd_vault_create(const Args&) { return not_available("vault_create"); }
CommandResult cmd_vault_unlock(const Args&) { return not_available("vault_unlock"); }
CommandResult cmd_vault_upsert_item(const Args&) { return not_available("vault_upsert_item"); }
CommandResult cmd_vault_delete_item(const Args&) { return not_available("vault_delete_item"); }
CommandResult cmd_vault_lock(const Args&) { return not_available("vault_lock"); }
CommandResult cmd_list_installed_plugins(const Args&) { return not_available("list_installed_plugins"); }
CommandResult cmd_save_installed_plugin(const Args&) { return not_available("save_installed_plugin"); }
CommandResult cmd_remove_installed_plugin(const Args&) { return not_available("remove_installed_plugin"); }
CommandResult cmd_load_plugin_runtime(const Args&) { return not_available("load_plugin_runtime"); }
CommandResult cmd_save_plugin_runtime(const Args&) { return not_available("save_plugin_runtime"); }
// Makes no network request and does not check the URL.
CommandResult cmd_fetch_remote_plugin_url(const Args&) { return not_available("fetch_remote_plugin_url"); }

}  // namespace quillet
