#include "shell/core/app.h"

#include <algorithm>

#include "shell/core/dispatch.h"

namespace shell {

Builder& Builder::service(Service s) {
  services_.push_back(std::move(s));
  return *this;
}

Builder& Builder::command_handler(CommandHandler handler) {
  commands_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::scheme(std::string name, SchemeHandler handler) {
  schemes_.emplace_back(std::move(name), std::move(handler));
  return *this;
}

std::unique_ptr<App> Builder::build(Context context) && {
  return std::unique_ptr<App>(new App(std::move(context), std::move(services_), std::move(commands_),
                                      std::move(setup_), std::move(schemes_)));
}

App::App(Context context, std::vector<Service> services, CommandHandler commands, SetupHook setup,
         std::vector<std::pair<std::string, SchemeHandler>> schemes)
    : context_(std::move(context)),
      services_(std::move(services)),
      commands_(std::move(commands)),
      setup_(std::move(setup)),
      schemes_(std::move(schemes)) {}

App::~App() { runtime_.shutdown(); }

std::string App::scheme() const { return context_.app_scheme; }
std::string App::origin() const { return context_.app_scheme + "://localhost"; }

const Operation* App::find_operation(std::string_view service, std::string_view op) const {
  for (const auto& s : services_) {
    if (s.name != service) continue;
    auto it = s.operations.find(op);
    if (it != s.operations.end()) return &it->second;
  }
  return nullptr;
}

void App::handle(Call call) {
  call.app = this;
  const std::string not_found = "Command " + call.name + " not found";
  // Every call, a host command too, passes the per-call check of its origin and window.
  if (!context_.permissions) {
    call.reject(call.name + " not allowed");
    return;
  }
  if (auto refusal = context_.permissions(call)) {
    call.reject(*refusal);
    return;
  }
  if (call.name.starts_with("plugin:")) {
    const Operation* op = find_operation(call.service(), call.operation());
    if (!op) {
      call.reject(not_found);
      return;
    }
    start_operation(*op, std::move(call));
    return;
  }
  if (commands_ && commands_(call)) return;
  call.reject(not_found);
}

Window* App::window(std::string_view label) const {
  for (Window* w : windows_)
    if (w->label() == label) return w;
  return nullptr;
}

std::vector<Window*> App::windows() const { return windows_; }

void App::emit(const std::string& event, const Json& payload) {
  if (std::this_thread::get_id() != main_thread_) {
    dispatch([this, event, payload] { emit(event, payload); });
    return;
  }
  for (Window* w : windows_) w->emit(event, payload);
}

void App::emit_to(std::string_view label, const std::string& event, const Json& payload) {
  if (std::this_thread::get_id() != main_thread_) {
    dispatch([this, label = std::string(label), event, payload] { emit_to(label, event, payload); });
    return;
  }
  if (Window* w = window(label)) w->emit(event, payload);
}

std::optional<std::string> App::run(Platform& platform) {
  platform_ = &platform;
  main_thread_ = std::this_thread::get_id();
  set_main_poster([p = &platform](std::function<void()> fn) { p->post(std::move(fn)); });

  for (auto& s : services_)
    if (s.on_setup) s.on_setup(*this);

  for (const auto& cfg : context_.config.windows) {
    if (!cfg.create) continue;
    Window& w = platform.create_window(*this, cfg);
    windows_.push_back(&w);
    for (auto& s : services_)
      if (s.on_window_created) s.on_window_created(*this, w);
    platform.load(w, cfg);
    if (cfg.visible) {
      w.show();
      if (cfg.focus) w.focus();
    }
  }

  if (setup_) setup_(*this);

  auto error = platform.run_loop();
  // From here on, replies that workers still send are dropped rather than run on their own
  // threads; the services end their own work, then every task is stopped and joined.
  close_main_dispatch();
  runtime_.request_stop();
  for (auto& s : services_)
    if (s.on_exit) s.on_exit(*this);
  runtime_.shutdown();
  platform_ = nullptr;
  return error;
}

void App::exit() {
  if (platform_) platform_->quit();
}

void App::window_closing(Window& window) {
  for (auto& s : services_)
    if (s.on_window_close) s.on_window_close(*this, window);
}

void App::window_destroyed(Window& window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), &window), windows_.end());
  if (windows_.empty()) exit();
}

}  // namespace shell
