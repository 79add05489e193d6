// "plugin:window|...": control of the app's windows, addressed by label ("main").
#include "shell/core/app.h"
#include "shell/services/services.h"

namespace shell::services {
namespace {

Window& target(const Call& c) {
  std::string label = c.optional_string_arg("label").value_or(c.window.empty() ? "main" : c.window);
  Window* w = c.app ? c.app->window(label) : nullptr;
  if (!w) throw CommandError("window not found: " + label);
  return *w;
}

std::optional<ResizeEdge> edge_of(std::string_view v) {
  static const std::pair<std::string_view, ResizeEdge> names[] = {
      {"East", ResizeEdge::East},         {"North", ResizeEdge::North},
      {"NorthEast", ResizeEdge::NorthEast}, {"NorthWest", ResizeEdge::NorthWest},
      {"South", ResizeEdge::South},       {"SouthEast", ResizeEdge::SouthEast},
      {"SouthWest", ResizeEdge::SouthWest}, {"West", ResizeEdge::West}};
  for (const auto& [name, edge] : names)
    if (name == v) return edge;
  return std::nullopt;
}

template <class F>
Operation act(F f) {
  return sync_op([f](Call& c) -> Json {
    f(target(c));
    return nullptr;
  });
}

}  // namespace

Service window_service() {
  Service s{"window", {}, {}, {}, {}, {}};
  s.op("minimize", act([](Window& w) { w.minimize(); }));
  s.op("maximize", act([](Window& w) { w.maximize(); }));
  s.op("unmaximize", act([](Window& w) { w.unmaximize(); }));
  s.op("toggle_maximize", act([](Window& w) { w.is_maximized() ? w.unmaximize() : w.maximize(); }));
  s.op("internal_toggle_maximize", act([](Window& w) { w.is_maximized() ? w.unmaximize() : w.maximize(); }));
  s.op("close", act([](Window& w) { w.close(); }));
  s.op("start_dragging", act([](Window& w) { w.start_dragging(); }));
  s.op("is_maximized", sync_op([](Call& c) -> Json { return target(c).is_maximized(); }));
  s.op("start_resize_dragging", sync_op([](Call& c) -> Json {
    std::string value = c.string_arg("value");
    auto edge = edge_of(value);
    if (!edge) throw ArgError("value", "start_resize_dragging", "unknown resize direction `" + value + "`");
    target(c).start_resize_dragging(*edge);
    return nullptr;
  }));
  return s;
}

std::vector<Service> core_services() { return {app_service(), event_service(), path_service(), window_service()}; }

}  // namespace shell::services
