/*
 * Answers five commands with not_available and the command's own name; the arguments are never
 * read, so nothing a caller passes can change which name is reported.
 */
#include "lib/handlers.h"

namespace quillet {

CommandResult cmd_set_quick_search_shortcut(const Args&) { return not_available("set_quick_search_shortcut"); }
CommandResult cmd_generate_totp(const Args&) { return not_available("generate_totp"); }
CommandResult cmd_get_extension_bridge_status(const Args&) { return not_available("get_extension_bridge_status"); }
CommandResult cmd_dispatch_extension_handoff(const Args&) { return not_available("dispatch_extension_handoff"); }
CommandResult cmd_autotype_credentials(const Args&) { return not_available("autotype_credentials"); }

}  // namespace quillet
