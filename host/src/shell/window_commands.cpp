#include "lib/handlers.h"

namespace quillet {

CommandResult cmd_open_external_url(const Args&) { return not_available("open_external_url"); }
CommandResult cmd_open_system_folder(const Args&) { return not_available("open_system_folder"); }
CommandResult cmd_window_minimize(const Args&) { return not_available("window_minimize"); }
CommandResult cmd_window_toggle_maximize(const Args&) { return not_available("window_toggle_maximize"); }
CommandResult cmd_window_is_maximized(const Args&) { return not_available("window_is_maximized"); }
CommandResult cmd_window_close(const Args&) { return not_available("window_close"); }
CommandResult cmd_show_main_window(const Args&) { return not_available("show_main_window"); }

}  // namespace quillet
