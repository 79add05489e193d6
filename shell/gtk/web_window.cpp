#include "shell/gtk/web_window.h"

#include <sys/random.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "shell/core/dispatch.h"
#include "shell/gtk/bridge_message.h"
#include "shell/gtk/bridge_script.h"
#include "shell/gtk/paint_memory.h"
#include "shell/services/fs/base64.h"
#include "shell/services/shell/open_scope.h"

namespace shell::gtk {

namespace {

constexpr const char* kHandlerName = "weft";

std::string random_token() {
  unsigned char bytes[24];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  std::string hex;
  char buf[3];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    hex += buf;
  }
  return hex;
}

// Answers one bridge call back into the page, on the main thread. A call answered on the
// main thread itself (every synchronous command) is answered at once, not a loop turn later.
class ScriptReplySink final : public ReplySink {
 public:
  ScriptReplySink(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        main_thread_(std::this_thread::get_id()) {}
  ~ScriptReplySink() override {
    // The last reference may go on any thread; WebKit objects are released on the main one.
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    on_main([reply, context] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  void deliver(Reply reply) override {
    auto text = std::make_shared<std::string>(reply.wire_text());
    WebKitScriptMessageReply* r = webkit_script_message_reply_ref(reply_);
    JSCContext* context = JSC_CONTEXT(g_object_ref(context_));
    on_main([r, context, text] {
      JSCValue* value = jsc_value_new_string(context, text->c_str());
      webkit_script_message_reply_return_value(r, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(r);
      g_object_unref(context);
    });
  }

 private:
  void on_main(std::function<void()> fn) const {
    if (std::this_thread::get_id() == main_thread_) fn();
    else dispatch(std::move(fn));
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::thread::id main_thread_;  // where the call arrived
};

// Decodes base64 text `text`, a string of a bridge message, and hands over its bytes; false
// when it is not base64. Reading the text out as a C string would convert it a character at a
// time; the engine's decoder, in the message's own context, reads it as it lies, and its result
// is read without a copy. Where the engine has no decoder, the text is read out and decoded here.
bool decode_base64_value(JSCValue* text, const std::function<void(const std::uint8_t*, std::size_t)>& take) {
  if (!jsc_value_is_string(text)) return false;
  JSCContext* context = jsc_value_get_context(text);
  static constexpr const char* kDecoder =
      "(function (text) { return typeof Uint8Array.fromBase64 === 'function' ? "
      "Uint8Array.fromBase64(text, { lastChunkHandling: 'strict' }) : null; })";
  JSCValue* decoder = jsc_context_evaluate(context, kDecoder, -1);
  JSCValue* bytes = jsc_value_function_call(decoder, JSC_TYPE_VALUE, text, G_TYPE_NONE);
  bool decoded = false;
  if (JSCException* thrown = jsc_context_get_exception(context)) {
    (void)thrown;
    jsc_context_clear_exception(context);
  } else if (bytes && jsc_value_is_typed_array(bytes) &&
             jsc_value_typed_array_get_type(bytes) == JSC_TYPED_ARRAY_UINT8) {
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(bytes, &size));
    take(data, size);
    decoded = true;
  } else if (bytes && jsc_value_is_null(bytes)) {
    char* chars = jsc_value_to_string(text);
    if (auto plain = services::base64_decode(chars ? chars : "")) {
      take(reinterpret_cast<const std::uint8_t*>(plain->data()), plain->size());
      decoded = true;
    }
    g_free(chars);
  }
  if (bytes) g_object_unref(bytes);
  g_object_unref(decoder);
  return decoded;
}

// The length of a string of a bridge message, in UTF-16 units, without reading it out; 0 for
// anything else.
double string_length(JSCValue* text) {
  if (!jsc_value_is_string(text)) return 0;
  JSCValue* measure = jsc_context_evaluate(jsc_value_get_context(text), "(function (text) { return text.length; })", -1);
  JSCValue* length = jsc_value_function_call(measure, JSC_TYPE_VALUE, text, G_TYPE_NONE);
  const double chars = length && jsc_value_is_number(length) ? jsc_value_to_double(length) : 0;
  if (length) g_object_unref(length);
  g_object_unref(measure);
  return chars;
}

// Sets byte argument `name` (the `arg`th) from element `index` of a bridge message: its base64
// text, or, for bytes sent ahead in parts, their size, a number.
std::optional<std::string> read_byte_argument(JSCValue* message, unsigned index, BridgeMessage& msg, std::size_t arg,
                                              const std::string& name, HeldParts& parts) {
  JSCValue* element = jsc_value_object_get_property_at_index(message, index);
  std::optional<std::string> refusal = not_base64_refusal(name);
  if (jsc_value_is_number(element)) {
    const double size = jsc_value_to_double(element);
    if (msg.id && size >= 1 && size <= double(kMaxHeldBytes) && size == double(std::uint64_t(size)))
      refusal = parts.take(msg, *msg.id, arg, name, std::uint64_t(size), g_get_monotonic_time());
    else
      refusal = "the bytes of argument `" + name + "` did not all arrive";
  } else if (decode_base64_value(element, [&](const std::uint8_t* data, std::size_t size) {
               msg.args[name] = Json::binary(Json::binary_t::container_type(data, data + size));
             })) {
    refusal.reset();
  }
  g_object_unref(element);
  return refusal;
}

GdkWindowEdge to_gdk_edge(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::East: return GDK_WINDOW_EDGE_EAST;
    case ResizeEdge::North: return GDK_WINDOW_EDGE_NORTH;
    case ResizeEdge::NorthEast: return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeEdge::NorthWest: return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeEdge::South: return GDK_WINDOW_EDGE_SOUTH;
    case ResizeEdge::SouthEast: return GDK_WINDOW_EDGE_SOUTH_EAST;
    case ResizeEdge::SouthWest: return GDK_WINDOW_EDGE_SOUTH_WEST;
    case ResizeEdge::West: return GDK_WINDOW_EDGE_WEST;
  }
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

// The content is the whole window: a client-side decorated window whose header is an empty,
// never-shown widget. The desktop still draws the shadow and the resize border around it,
// but no title bar of its own; the page's title bar is the only one.
void hide_system_title_bar(GtkWindow* w) {
  GtkWidget* header = gtk_event_box_new();
  gtk_widget_set_no_show_all(header, TRUE);
  gtk_window_set_titlebar(w, header);
}

bool content_under_title_bar(const WindowConfig& config) { return config.title_bar_style == "overlay"; }

// A window that may not be maximised or minimised tells the window manager so, which takes
// those actions off its menus and keys; the page's requests are refused in the methods.
void restrict_functions(GtkWidget* window, gpointer config_flags) {
  const auto flags = GPOINTER_TO_UINT(config_flags);
  auto functions = GdkWMFunction(GDK_FUNC_RESIZE | GDK_FUNC_MOVE | GDK_FUNC_CLOSE);
  if (flags & 1u) functions = GdkWMFunction(functions | GDK_FUNC_MAXIMIZE);
  if (flags & 2u) functions = GdkWMFunction(functions | GDK_FUNC_MINIMIZE);
  gdk_window_set_functions(gtk_widget_get_window(window), functions);
}

// Page zoom on Ctrl with plus, minus and zero, when the configuration asks for the keys.
gboolean on_zoom_key(GtkWidget*, GdkEventKey* event, gpointer view) {
  if (!(event->state & GDK_CONTROL_MASK) || (event->state & (GDK_MOD1_MASK | GDK_SUPER_MASK))) return FALSE;
  auto* web = WEBKIT_WEB_VIEW(view);
  const double level = webkit_web_view_get_zoom_level(web);
  double next = level;
  switch (event->keyval) {
    case GDK_KEY_plus: case GDK_KEY_equal: case GDK_KEY_KP_Add: next = level * 1.1; break;
    case GDK_KEY_minus: case GDK_KEY_KP_Subtract: next = level / 1.1; break;
    case GDK_KEY_0: case GDK_KEY_KP_0: next = 1.0; break;
    default: return FALSE;
  }
  webkit_web_view_set_zoom_level(web, std::clamp(next, 0.3, 5.0));
  return TRUE;
}

}  // namespace

WebWindow::WebWindow(App& app, WebKitWebContext* context, const WindowConfig& config)
    : app_(app),
      label_(config.label),
      token_(random_token()),
      maximizable_(config.maximizable),
      minimizable_(config.minimizable) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window_);
  gtk_window_set_title(w, config.title.c_str());
  gtk_window_set_default_size(w, static_cast<int>(config.width), static_cast<int>(config.height));
  GdkGeometry hints{};
  int mask = 0;
  if (config.min_width || config.min_height) {
    hints.min_width = static_cast<int>(config.min_width.value_or(0));
    hints.min_height = static_cast<int>(config.min_height.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    hints.max_width = static_cast<int>(config.max_width.value_or(G_MAXSHORT));
    hints.max_height = static_cast<int>(config.max_height.value_or(G_MAXSHORT));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(w, nullptr, &hints, GdkWindowHints(mask));
  gtk_window_set_resizable(w, config.resizable);
  if (content_under_title_bar(config)) hide_system_title_bar(w);
  gtk_window_set_decorated(w, config.decorations);
  gtk_window_set_deletable(w, config.closable);
  gtk_window_set_keep_above(w, config.always_on_top);
  gtk_window_set_keep_below(w, config.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(w, config.skip_taskbar);
  gtk_window_set_accept_focus(w, config.focusable);
  if (config.visible_on_all_workspaces) gtk_window_stick(w);
  if (config.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  if (config.x && config.y) gtk_window_move(w, static_cast<int>(*config.x), static_cast<int>(*config.y));
  if (!config.maximizable || !config.minimizable)
    g_signal_connect(window_, "realize", G_CALLBACK(restrict_functions),
                     GUINT_TO_POINTER((config.maximizable ? 1u : 0u) | (config.minimizable ? 2u : 0u)));
  if (config.maximized && config.maximizable) gtk_window_maximize(w);
  if (config.fullscreen) gtk_window_fullscreen(w);
  // Without a theme the window follows the desktop's; a forced one applies to the toolkit's
  // drawing and, through it, to the page's preferred colour scheme.
  if (config.theme)
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", *config.theme == "dark", nullptr);
  if (config.transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) gtk_widget_set_visual(window_, rgba);
    gtk_widget_set_app_paintable(window_, TRUE);
  }
  if (const auto& icon = app.context().default_window_icon; icon && icon->rgba.size() == std::size_t(icon->width) * icon->height * 4) {
    GBytes* bytes = g_bytes_new(icon->rgba.data(), icon->rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(icon->width),
                                                  int(icon->height), int(icon->width) * 4);
    gtk_window_set_icon(w, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string allow = app.origin() + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  // The message handler and the token exist only in the bridge's own script world, in the
  // top frame of the app's pages: no page script and no other frame can post to the host.
  WebKitUserScript* page_script =
      webkit_user_script_new(bridge_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  WebKitUserScript* channel_script = webkit_user_script_new_for_world(
      bridge_channel_script(token_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, channel_script);
  webkit_user_content_manager_add_script(content, page_script);
  webkit_user_script_unref(channel_script);
  webkit_user_script_unref(page_script);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                   G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, kBridgeWorld);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
  webkit_settings_set_enable_developer_extras(settings, config.devtools);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, config.devtools);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The app's scheme is registered as local (see the web context). Without this a local page
  // would be an origin of its own path, and its own scripts, modules and workers would be
  // loaded as from another origin. Only the app's pages are ever shown: file pages are not.
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  // The page is documents and forms; software drawing starts faster and avoids blank
  // windows on machines whose GL drivers WebKit cannot use.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                       "settings", settings, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  if (config.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  if (config.zoom_hotkeys_enabled) g_signal_connect(window_, "key-press-event", G_CALLBACK(on_zoom_key), view_);

  give_back_paint_memory_when_still(window_);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  // Parts held for a page's calls go with the page.
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  if (config.drag_drop_enabled) attach_file_drops(*this);
}

WebWindow::~WebWindow() {
  if (!destroyed_ && window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

void WebWindow::load(const std::string& uri) { webkit_web_view_load_uri(view_, uri.c_str()); }

void WebWindow::eval(const std::string& script) {
  if (destroyed_) return;
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

Size WebWindow::inner_size() const {
  Size s;
  gtk_window_get_size(GTK_WINDOW(window_), &s.width, &s.height);
  return s;
}

void WebWindow::set_inner_size(Size size) {
  if (gtk_widget_get_visible(window_))
    gtk_window_resize(GTK_WINDOW(window_), size.width, size.height);
  else
    gtk_window_set_default_size(GTK_WINDOW(window_), size.width, size.height);
}

Position WebWindow::outer_position() const {
  Position p;
  gtk_window_get_position(GTK_WINDOW(window_), &p.x, &p.y);
  return p;
}

void WebWindow::set_outer_position(Position pos) { gtk_window_move(GTK_WINDOW(window_), pos.x, pos.y); }

bool WebWindow::is_maximized() const { return gtk_window_is_maximized(GTK_WINDOW(window_)); }
void WebWindow::maximize() {
  if (maximizable_) gtk_window_maximize(GTK_WINDOW(window_));
}
void WebWindow::unmaximize() { gtk_window_unmaximize(GTK_WINDOW(window_)); }
bool WebWindow::is_minimized() const { return state_ & GDK_WINDOW_STATE_ICONIFIED; }
void WebWindow::minimize() {
  if (minimizable_) gtk_window_iconify(GTK_WINDOW(window_));
}
bool WebWindow::is_fullscreen() const { return state_ & GDK_WINDOW_STATE_FULLSCREEN; }
void WebWindow::set_fullscreen(bool on) {
  if (on) gtk_window_fullscreen(GTK_WINDOW(window_));
  else gtk_window_unfullscreen(GTK_WINDOW(window_));
}
bool WebWindow::is_visible() const { return gtk_widget_get_visible(window_); }
void WebWindow::show() { gtk_widget_show(window_); }
void WebWindow::hide() { gtk_widget_hide(window_); }
bool WebWindow::is_decorated() const { return gtk_window_get_decorated(GTK_WINDOW(window_)); }
void WebWindow::set_decorations(bool on) { gtk_window_set_decorated(GTK_WINDOW(window_), on); }
void WebWindow::set_title(const std::string& title) { gtk_window_set_title(GTK_WINDOW(window_), title.c_str()); }
void WebWindow::focus() { gtk_window_present(GTK_WINDOW(window_)); }
void WebWindow::close() { gtk_window_close(GTK_WINDOW(window_)); }

gboolean WebWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  if (event->type == GDK_BUTTON_PRESS)
    static_cast<WebWindow*>(self)->last_press_ = {event->button, int(event->x_root), int(event->y_root), event->time};
  return FALSE;  // the page still gets the press
}

// The page's request arrives after the press. A move or resize begun once the button is up
// would hold the pointer until the next release, so it starts only while the pressed button
// is still down, from the press itself.
bool WebWindow::begin_pointer_drag(Press& press) const {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  GdkModifierType mask = GdkModifierType(0);
  int x = 0, y = 0;
  gdk_window_get_device_position(gdk_screen_get_root_window(gtk_widget_get_screen(window_)), pointer, &x, &y, &mask);
  press = last_press_;
  if (press.button == 0) press = {1, x, y, GDK_CURRENT_TIME};
  const guint held = press.button >= 1 && press.button <= 5 ? (GDK_BUTTON1_MASK << (press.button - 1)) : 0;
  return (mask & held) != 0;
}

void WebWindow::start_dragging() {
  Press press;
  if (begin_pointer_drag(press))
    gtk_window_begin_move_drag(GTK_WINDOW(window_), int(press.button), press.x_root, press.y_root, press.time);
}

void WebWindow::start_resize_dragging(ResizeEdge edge) {
  Press press;
  if (begin_pointer_drag(press))
    gtk_window_begin_resize_drag(GTK_WINDOW(window_), to_gdk_edge(edge), int(press.button), press.x_root,
                                 press.y_root, press.time);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  w->app_.window_closing(*w);
  return FALSE;  // go on and destroy
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  w->destroyed_ = true;
  w->parts_.clear();
  w->app_.window_destroyed(*w);
}

gboolean WebWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  static_cast<WebWindow*>(self)->state_ = event->new_window_state;
  return FALSE;
}

// Where the window and its frames may go: the app's own pages (and the blank and blob
// documents they make). A frame may also show a page of the service's web site (an https
// address the open scope admits), as the release notes are shown; the window never does.
// Anything else is refused, and a link the user follows to elsewhere, from the window or a
// frame, is handed to the system's opener instead, through the open service and its scope.
//
// A navigation's decision does not say which frame navigates; its response's decision
// does. So a web-site address passes the first, and its response is refused when it would
// replace the window's page: the window keeps the app's page (the web site may have been
// asked for it), and no other foreign site is ever asked for anything.
gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* raw = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response_decision));
    std::string uri = raw ? raw : "";
    bool own = navigation_verdict(uri, w->app_.origin()) == Navigation::stay;
    bool shown = own || (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision) &&
                         w->frame_may_show(uri));
    if (shown) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = raw ? raw : "";
  switch (navigation_verdict(uri, w->app_.origin())) {
    case Navigation::stay:
      if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      break;  // the app opens no second window
    case Navigation::elsewhere: {
      bool followed = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                      (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION &&
                       webkit_navigation_action_is_user_gesture(action));
      if (followed) {
        w->open_elsewhere(uri);
      } else if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && w->frame_may_show(uri)) {
        webkit_policy_decision_use(decision);  // the response's decision keeps it out of the window
        return TRUE;
      }
      break;
    }
    case Navigation::refuse:
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

bool WebWindow::frame_may_show(const std::string& uri) const {
  return uri.starts_with("https://") &&
         !services::check_open_target(services::open_scope_of(app_.config().plugins), uri);
}

// A load this window refused ends as a failed load; left to WebKit, that replaces the page
// still shown with an error page, so the refused navigation would take the window away after all.
gboolean WebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, const char*, GError* error, gpointer) {
  return error && error->domain == WEBKIT_POLICY_ERROR ? TRUE : FALSE;
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WebWindow*>(self)->parts_.clear();
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
  static_cast<WebWindow*>(self)->parts_.clear();
}

void WebWindow::open_elsewhere(const std::string& uri) {
  class Discard final : public ReplySink {
    void deliver(Reply) override {}  // the page did not ask; a refusal has nobody to tell
  };
  Call call;
  call.name = "plugin:shell|open";
  call.args = Json{{"path", uri}};
  call.window = label_;
  call.origin = app_.origin();
  call.responder = Responder(std::make_shared<Discard>());
  app_.handle(std::move(call));
}

gboolean WebWindow::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  Call call;
  call.window = w->label_;
  const char* page = webkit_web_view_get_uri(w->view_);
  call.origin = origin_of(page ? page : "");
  call.responder = Responder(std::make_shared<ScriptReplySink>(reply, jsc_value_get_context(value)));
  // The bridge's channel posts [token, call text, byte arguments...]; the text is read once,
  // into the reader, and each byte argument is decoded where it lies.
  auto element = [value](unsigned index) -> JSCValue* {
    JSCValue* v = jsc_value_object_get_property_at_index(value, index);
    if (v && jsc_value_is_string(v)) return v;
    if (v) g_object_unref(v);
    return nullptr;
  };
  const bool listed = jsc_value_is_array(value);
  JSCValue* sent_token = listed ? element(0) : nullptr;
  JSCValue* sent_text = sent_token ? element(1) : nullptr;
  if (!sent_text) {
    if (sent_token) g_object_unref(sent_token);
    call.reject("a call must be sent by the bridge");
    return TRUE;
  }
  JSCValue* length = jsc_value_object_get_property(value, "length");
  const double count = jsc_value_is_number(length) ? jsc_value_to_double(length) : 0;
  g_object_unref(length);
  char* token = jsc_value_to_string(sent_token);
  char* text = jsc_value_to_string(sent_text);
  g_object_unref(sent_token);
  g_object_unref(sent_text);
  const std::size_t parts = count > 2 ? std::size_t(count) - 2 : 0;  // an array's length is below 2^32
  const bool part = text && std::string_view(text).starts_with("{\"part\":");
  if (part) {
    auto header = parse_bridge_part(token ? token : "", text, w->token_, page ? page : "", w->app_.origin());
    g_free(token);
    g_free(text);
    if (auto* refusal = std::get_if<std::string>(&header)) {
      call.reject(*refusal);
      return TRUE;
    }
    w->receive_part(std::get<BridgePart>(header), value, parts, call.responder);
    return TRUE;
  }
  auto parsed = parse_bridge_message(token ? token : "", text ? text : "", w->token_, page ? page : "",
                                     w->app_.origin(), parts);
  g_free(token);
  g_free(text);
  if (auto* refusal = std::get_if<std::string>(&parsed)) {
    call.reject(*refusal);
    return TRUE;
  }
  auto& message = std::get<BridgeMessage>(parsed);
  std::optional<std::string> refusal;
  for (std::size_t i = 0; i < message.bytes.size() && !refusal; ++i)
    refusal = read_byte_argument(value, unsigned(i + 2), message, i, message.bytes[i], w->parts_);
  // Parts the call sent ahead and does not take are refused with it, not left held.
  if (message.id && w->parts_.drop(*message.id) && !refusal)
    refusal = "the call sent parts of bytes it does not name";
  if (refusal) {
    call.reject(*refusal);
    return TRUE;
  }
  call.name = std::move(message.cmd);
  call.args = std::move(message.args);
  w->app_.handle(std::move(call));
  return TRUE;
}

// One part of a call's bytes: exactly one element, its base64, decoded now and held for the call.
void WebWindow::receive_part(const BridgePart& part, JSCValue* message, std::size_t elements,
                             const Responder& responder) {
  if (elements != 1) {
    parts_.drop(part.call);
    responder.reject("a part of a call's bytes must send its base64 as one element");
    return;
  }
  JSCValue* text = jsc_value_object_get_property_at_index(message, 2);
  std::optional<std::string> refusal;
  // Measured before decoding: an oversized part costs nothing but its refusal.
  if (string_length(text) > double(kMaxPartText)) {
    parts_.drop(part.call);
    refusal = "a part of a call's bytes may carry at most " + std::to_string(kMaxPartText) + " characters of base64";
  } else if (!decode_base64_value(text, [&](const std::uint8_t* data, std::size_t size) {
               refusal = parts_.receive(part, data, size, g_get_monotonic_time());
             })) {
    parts_.drop(part.call);
    refusal = "a part of a call's bytes is not base64";
  }
  g_object_unref(text);
  if (refusal) responder.reject(*refusal);
  else responder.resolve(nullptr);
}

}  // namespace shell::gtk
