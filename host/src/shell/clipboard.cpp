#include "shell/clipboard.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>

namespace quillet::shell::clipboard {

namespace {

constexpr guint kTextInfo = 1, kHintInfo = 2;
constexpr const char* kHintTarget = "x-kde-passwordManagerHint";

// Main thread only (GTK). `offered` is what our selection serves while we own the clipboard;
// `last` is the last text we put there, kept until a wipe so that a clipboard manager that
// re-owns the clipboard with our text is still caught by the comparison.
struct State {
  std::string offered;
  bool secret = false;
  bool owned = false;
  std::string last;
  unsigned generation = 0;
};

State& state() {
  static State s;
  return s;
}

void scrub(std::string& s) {
  std::fill(s.begin(), s.end(), '\0');
  s.clear();
}

void on_get(GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
  const State& s = state();
  if (info == kHintInfo) {
    if (s.secret)
      gtk_selection_data_set(data, gdk_atom_intern_static_string(kHintTarget), 8,
                             reinterpret_cast<const guchar*>("secret"), 6);
    return;
  }
  gtk_selection_data_set_text(data, s.offered.data(), static_cast<gint>(s.offered.size()));
}

// Another owner took the clipboard (or we replace our own content).
void on_clear(GtkClipboard*, gpointer) {
  State& s = state();
  s.owned = false;
  s.secret = false;
  scrub(s.offered);
}

void offer(const std::string& text, bool secret) {
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, kTextInfo);
  if (secret) gtk_target_list_add(list, gdk_atom_intern_static_string(kHintTarget), 0, kHintInfo);
  gint n = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &n);
  GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // Replacing our own content runs on_clear for the old one first.
  if (gtk_clipboard_set_with_data(board, targets, static_cast<guint>(n), on_get, on_clear,
                                  nullptr)) {
    State& s = state();
    s.offered = text;
    s.secret = secret;
    s.owned = true;
  }
  gtk_target_table_free(targets, n);
  gtk_target_list_unref(list);
}

}  // namespace

void write_text(const std::string& text, bool secret) {
  State& s = state();
  ++s.generation;
  offer(text, secret);
  scrub(s.last);
  s.last = text;
}

// Asks the X server: our flag alone may lag behind another program's copy whose notice is
// still queued.
bool still_owner() {
  GdkDisplay* display = gdk_display_get_default();
  return state().owned && display &&
         gdk_selection_owner_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

void wipe_own() {
  State& s = state();
  const bool owned = still_owner();
  if (s.last.empty() && !owned) return;
  const unsigned generation = ++s.generation;
  if (owned) {
    offer("", false);
    scrub(s.last);
    return;
  }
  // Someone else owns the clipboard now: a clipboard manager may have taken over our very text,
  // or the user copied something of their own. Only the first is emptied.
  gtk_clipboard_request_text(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, const gchar* text, gpointer data) {
        State& s = state();
        if (s.generation != GPOINTER_TO_UINT(data)) return;  // a newer copy or wipe came meanwhile
        if (text && !s.last.empty() && s.last == text) offer("", false);
        scrub(s.last);
      },
      GUINT_TO_POINTER(generation));
}

}  // namespace quillet::shell::clipboard
