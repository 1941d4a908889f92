#include "integrations/integrations.h"

#include <thread>

#include "integrations/bridge_server.h"
#include "integrations/shortcut.h"

namespace quillet {

void install_shortcut_facility() { shortcut::install(); }

void start_bridge_server_thread() {
  std::thread([] {
    // A taken port means no bridge: the status stays offline and the page types instead.
    auto listener = bridge::bind_listener(bridge::kPort);
    if (!listener) return;
    bridge::serve_forever(*listener);
  }).detach();
}

}  // namespace quillet
