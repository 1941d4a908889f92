/*
 * Defines both integration start-up functions as empty, so calling them does nothing.
 */
#include "lib/integrations.h"

namespace quillet {
void install_shortcut_facility() {}
void start_bridge_server_thread() {}
}  // namespace quillet
