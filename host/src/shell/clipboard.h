#pragma once
// The system clipboard as the page uses it: plain copies, secret copies that clipboard managers
// are asked to skip, and the timed wipe of a secret that leaves anything copied since alone.
#include <string>

namespace quillet::shell::clipboard {

// Puts `text` on the clipboard (UTF-8 text targets). A secret copy also offers the
// "x-kde-passwordManagerHint" target with the value "secret", the mark clipboard managers
// (Klipper, GPaste, CopyQ, …) read to keep it out of their history.
void write_text(const std::string& text, bool secret);

// Empties the clipboard only while it still holds the last text this program put there; text
// another program copied since is left alone. When another client owns the clipboard its text is
// fetched and compared first, so the wipe may complete a little later on the main loop.
void wipe_own();

}  // namespace quillet::shell::clipboard
