#pragma once
// The one window: label "main", frameless, hidden until the page (or the reveal fallback)
// shows it, with the web view that renders the compiled-in page.
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

namespace quillet::shell {

struct StartOptions {
  bool automation = false;
  std::string start_page;  // quillet://app/index.html unless a test asks for another
};

class MainWindow {
 public:
  MainWindow(WebKitWebContext* context, WebKitUserContentManager* content,
             const StartOptions& options);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The window labelled "main"; null before it exists and after it is gone. Main thread only.
  static MainWindow* find();

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  const std::string& label() const { return label_; }
  const std::string& start_page() const { return start_page_; }

  void load_start_page();
  bool visible() const;
  // Show, un-minimise, focus, in that order.
  void show();
  void minimize();
  // Returns whether the window is maximised after the call.
  bool toggle_maximize();
  bool is_maximized() const;
  void close();
  // Moves the window with the pointer while the button pressed on the page is still down.
  void start_dragging();
  bool set_background_color(const std::string& color);
  void emit_event(const std::string& name, const nlohmann::json& payload);
  // True when the page now shown may use the bridge (the start page's origin).
  bool page_is_trusted() const;

 private:
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  guint32 server_time() const;

  std::string label_ = "main";
  std::string start_page_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkCssProvider* css_ = nullptr;
  // The maximised state as last requested or reported; the window manager answers later.
  bool maximized_ = false;
  std::optional<bool> pending_maximized_;  // state last requested, until the WM reports it
  bool press_known_ = false;
  GdkEventButton press_{};
};

}  // namespace quillet::shell
