#pragma once
// Start-up hooks of the desktop integrations, called by the shell in start-up order.

namespace quillet {

// Step 2 of start-up: install the system-wide shortcut facility with its summon handler.
// Main thread, after gtk_init.
void install_shortcut_facility();

// Set-up step: start the extension bridge server on its own (detached) thread. Binding
// failure is silent.
void start_bridge_server_thread();

}  // namespace quillet
