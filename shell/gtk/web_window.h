#pragma once
// One toplevel GtkWindow holding one web view: the platform's shell::Window.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/core/app.h"
#include "shell/gtk/bridge_message.h"

namespace shell::gtk {

class WebWindow final : public Window {
 public:
  WebWindow(App& app, WebKitWebContext* context, const WindowConfig& config);
  ~WebWindow() override;

  const std::string& label() const override { return label_; }
  void eval(const std::string& script) override;

  Size inner_size() const override;
  void set_inner_size(Size size) override;
  Position outer_position() const override;
  void set_outer_position(Position pos) override;
  bool is_maximized() const override;
  void maximize() override;
  void unmaximize() override;
  bool is_minimized() const override;
  void minimize() override;
  bool is_fullscreen() const override;
  void set_fullscreen(bool on) override;
  bool is_visible() const override;
  void show() override;
  void hide() override;
  bool is_decorated() const override;
  void set_decorations(bool on) override;
  void set_title(const std::string& title) override;
  void focus() override;
  void close() override;
  void start_dragging() override;
  void start_resize_dragging(ResizeEdge edge) override;
  void* native_window() override { return window_; }

  void load(const std::string& uri);
  WebKitWebView* view() const { return view_; }
  App& app() const { return app_; }
  const std::string& token() const { return token_; }  // tests show it is useless outside the bridge

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  void receive_part(const BridgePart& part, JSCValue* message, std::size_t elements, const Responder& responder);
  // Hands an address the page may not show to the system's opener, if the open scope allows.
  void open_elsewhere(const std::string& uri);
  bool frame_may_show(const std::string& uri) const;  // a page of the service's web site

  // The last real button press on the page: moves and resizes asked for by the page start
  // from it, as the window manager (and Wayland in particular) expects.
  struct Press {
    guint button = 0;
    int x_root = 0, y_root = 0;
    guint32 time = GDK_CURRENT_TIME;
  };
  bool begin_pointer_drag(Press& press) const;

  App& app_;
  std::string label_;
  std::string token_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GdkWindowState state_ = GdkWindowState(0);
  Press last_press_;
  bool destroyed_ = false;
  HeldParts parts_;  // bytes of calls still arriving in parts
  bool maximizable_ = true, minimizable_ = true;
};

// File drops onto the web view become the events "weft://drag-enter", "-over", "-drop"
// and "-leave" carrying local paths, instead of navigating the view.
void attach_file_drops(WebWindow& window);

}  // namespace shell::gtk
