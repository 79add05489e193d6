#pragma once
// The builder assembles services, the command handler, the start-up hook and extra URI
// schemes; the app takes the context, routes every call from a page and drives the
// start-up order through a platform (GTK in shell/gtk, a fake in tests):
//   services' on_setup (registration order) -> windows created -> on_window_created
//   -> windows shown -> start-up hook -> event loop -> on_exit.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "shell/core/call.h"
#include "shell/core/commands.h"
#include "shell/core/context.h"
#include "shell/core/runtime.h"
#include "shell/core/service.h"
#include "shell/core/window.h"

namespace shell {

class App;

// The windowing seam. All calls happen on the main thread.
class Platform {
 public:
  virtual ~Platform() = default;
  // Creates a window (not yet shown) with its web view, not yet navigated.
  virtual Window& create_window(App& app, const WindowConfig& config) = 0;
  // Loads the window's configured address once the services have seen it.
  virtual void load(Window& window, const WindowConfig& config) = 0;
  virtual void post(std::function<void()> fn) = 0;
  // Runs the event loop until quit(); an error text when it cannot run.
  virtual std::optional<std::string> run_loop() = 0;
  virtual void quit() = 0;
};

using SetupHook = std::function<void(App&)>;

class Builder {
 public:
  Builder& service(Service s);
  Builder& command_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);
  // An extra URI scheme served to every window (for example the local-file protocol).
  Builder& scheme(std::string name, SchemeHandler handler);

  std::unique_ptr<App> build(Context context) &&;

 private:
  std::vector<Service> services_;
  CommandHandler commands_;
  SetupHook setup_;
  std::vector<std::pair<std::string, SchemeHandler>> schemes_;
};

class App {
 public:
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const Context& context() const { return context_; }
  const AppConfig& config() const { return context_.config; }
  Runtime& runtime() { return runtime_; }
  const std::vector<Service>& services() const { return services_; }
  const std::vector<std::pair<std::string, SchemeHandler>>& schemes() const { return schemes_; }

  // The app's own URI scheme and origin ("lunvar", "lunvar://localhost").
  std::string scheme() const;
  std::string origin() const;

  // Routes one call from a page (main thread): "plugin:<service>|<op>" goes through the
  // permission check to the service, anything else to the command handler. Every call
  // is answered exactly once through its responder.
  void handle(Call call);

  Window* window(std::string_view label) const;
  std::vector<Window*> windows() const;

  // Host-to-page events; callable from any thread (delivery happens on the main thread).
  void emit(const std::string& event, const Json& payload);
  void emit_to(std::string_view label, const std::string& event, const Json& payload);

  // Runs the app on `platform` until it quits; an error text when it could not run.
  std::optional<std::string> run(Platform& platform);
  // Ends the event loop (main thread).
  void exit();

  // Called by the platform when a window is about to close / has gone.
  void window_closing(Window& window);
  void window_destroyed(Window& window);

 private:
  friend class Builder;
  App(Context context, std::vector<Service> services, CommandHandler commands, SetupHook setup,
      std::vector<std::pair<std::string, SchemeHandler>> schemes);

  const Operation* find_operation(std::string_view service, std::string_view op) const;

  Context context_;
  std::vector<Service> services_;
  CommandHandler commands_;
  SetupHook setup_;
  std::vector<std::pair<std::string, SchemeHandler>> schemes_;
  Runtime runtime_;
  Platform* platform_ = nullptr;
  std::vector<Window*> windows_;
  std::thread::id main_thread_ = std::this_thread::get_id();
};

}  // namespace shell
