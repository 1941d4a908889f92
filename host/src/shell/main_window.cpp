#include "shell/main_window.h"

#include <gdk/gdkx.h>

#include "config/embedded.h"
#include "platform/linux/launch.h"
#include "config/settings.h"
#include "platform/links.h"
#include "shell/start_trace.h"

namespace quillet::shell {

using platform::checked_external_url;
using platform::same_origin;

namespace {
MainWindow* g_main = nullptr;  // main thread only

constexpr int kWidth = 1380, kHeight = 900, kMinWidth = 1024, kMinHeight = 680;
constexpr const char* kBackground = "#F1F5F9";

std::string window_title() {
  return "Quillet Tessik密码本 v" + setting("VERSION") + " · 零知识密码管理与离线研发工作台";
}

void set_icon(GtkWindow* window) {
  auto png = asset("/favicon-32.png");
  if (!png) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
      gtk_window_set_icon(window, pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}
}  // namespace

MainWindow::MainWindow(WebKitWebContext* context, WebKitUserContentManager* content,
                       const StartOptions& options)
    : start_page_(options.start_page) {
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window_ = GTK_WINDOW(w);
  gtk_window_set_title(window_, window_title().c_str());
  gtk_window_set_role(window_, label_.c_str());
  gtk_window_set_default_size(window_, kWidth, kHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_resizable(window_, TRUE);
  set_icon(window_);

  // Opaque background until the page paints.
  css_ = gtk_css_provider_new();
  set_background_color(kBackground);
  gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(css_),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Accelerated compositing keeps large layer and tile buffers in the web process (and a software
  // GL where no GPU driver is usable): well over 100 MB for a page of plain DOM that gains nothing.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
      settings, "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  GdkRGBA bg;
  gdk_rgba_parse(&bg, kBackground);
  webkit_web_view_set_background_color(view_, &bg);

  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(w, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(w, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));  // the window itself stays hidden
  g_main = this;
}

MainWindow* MainWindow::find() { return g_main; }

void MainWindow::load_start_page() { webkit_web_view_load_uri(view_, start_page_.c_str()); }

bool MainWindow::visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }

guint32 MainWindow::server_time() const {
  // A real timestamp lets the window manager grant the focus request.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
  return GDK_CURRENT_TIME;
}

void MainWindow::show() {
  if (!visible()) trace_start("show");
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_deiconify(window_);
  gtk_window_present_with_time(window_, server_time());
}

void MainWindow::minimize() { gtk_window_iconify(window_); }

bool MainWindow::toggle_maximize() {
  if (maximized_) {
    gtk_window_unmaximize(window_);
    maximized_ = false;
  } else {
    gtk_window_maximize(window_);
    maximized_ = true;
  }
  // Until the window manager reports the requested state, reports of earlier requests are stale.
  pending_maximized_ = maximized_;
  return maximized_;
}

bool MainWindow::is_maximized() const { return maximized_; }

void MainWindow::close() { gtk_window_close(window_); }

void MainWindow::start_dragging() {
  if (!press_known_) return;
  // Starting a move after the button went up would leave the window stuck to the pointer.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_)));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!gdk || !pointer) return;
  GdkModifierType mask{};
  gdk_device_get_state(pointer, gdk, nullptr, &mask);
  guint button_mask = GDK_BUTTON1_MASK << (press_.button - 1);
  if (press_.button < 1 || press_.button > 5 || !(mask & button_mask)) return;
  gtk_window_begin_move_drag(window_, static_cast<gint>(press_.button),
                             static_cast<gint>(press_.x_root), static_cast<gint>(press_.y_root),
                             press_.time);
}

bool MainWindow::set_background_color(const std::string& color) {
  GdkRGBA rgba;
  if (!gdk_rgba_parse(&rgba, color.c_str())) return false;
  rgba.alpha = 1.0;  // the window is never transparent
  gchar* text = gdk_rgba_to_string(&rgba);
  std::string css = std::string("window { background-color: ") + text + "; }";
  g_free(text);
  gtk_css_provider_load_from_data(css_, css.c_str(), -1, nullptr);
  if (view_) webkit_web_view_set_background_color(view_, &rgba);
  return true;
}

void MainWindow::emit_event(const std::string& name, const nlohmann::json& payload) {
  using nlohmann::json;
  auto text = [](const json& v) { return v.dump(-1, ' ', true, json::error_handler_t::replace); };
  std::string script = "(function(){var s=window.__QUILLET_SHELL__;if(s&&s.__emit)s.__emit(" +
                       text(json(name)) + "," + text(payload) + ");})();";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

bool MainWindow::page_is_trusted() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri && same_origin(uri, start_page_);
}

gboolean MainWindow::on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self) {
  auto* me = static_cast<MainWindow*>(self);
  if (event->type == GDK_BUTTON_PRESS) {
    me->press_ = *event;
    me->press_known_ = true;
  }
  // A click puts the tooltip away for good: GTK only hides it for the press, and shows the same
  // text again while the pointer rests, over whatever the click opened (a view, a dialog). The
  // web view turns tooltips back on when the pointer reaches an element with another title.
  gtk_widget_set_has_tooltip(widget, FALSE);
  gtk_widget_trigger_tooltip_query(widget);
  return FALSE;
}

gboolean MainWindow::on_button_release(GtkWidget*, GdkEventButton*, gpointer self) {
  static_cast<MainWindow*>(self)->press_known_ = false;
  return FALSE;
}

gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
    const bool now = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    if (w->pending_maximized_ && *w->pending_maximized_ != now) return FALSE;
    w->pending_maximized_.reset();
    w->maximized_ = now;
  }
  return FALSE;
}

// The window only ever shows the app's own page, which holds every host command: no navigation
// of the main frame may leave its origin, whatever started it (a link, a script, a form, a
// redirect). A link the user follows out of the app, a new window, or a script that sends the
// page to an http(s)/mailto address opens that address in the default browser (same scheme
// rules as open_external_url); everything else that would leave is just cancelled.
gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  auto* me = static_cast<MainWindow*>(self);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  const std::string_view target = uri ? uri : "";
  // Downloads the page makes itself (blob:, data:) and its own documents stay in the view.
  const bool own = same_origin(target, me->start_page_) || target.starts_with("blob:") ||
                   target.starts_with("data:") || target == "about:blank";
  if (own && !new_window) return FALSE;
  webkit_policy_decision_ignore(decision);
  const auto kind = webkit_navigation_action_get_navigation_type(action);
  const bool redirect = webkit_navigation_action_is_redirect(action);
  const bool hands_over =
      new_window || (!redirect && (kind == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                                   kind == WEBKIT_NAVIGATION_TYPE_OTHER));
  if (auto url = checked_external_url(target); url && hands_over)
    (void)platform::linux_desktop::launch_default_for_uri(*url);
  return TRUE;
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* me = static_cast<MainWindow*>(self);
  if (g_main == me) g_main = nullptr;
  g_object_unref(me->css_);
  me->window_ = nullptr;
  me->view_ = nullptr;
  gtk_main_quit();
}

}  // namespace quillet::shell
