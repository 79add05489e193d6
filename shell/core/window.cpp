#include "shell/core/window.h"

namespace shell {

std::string emit_script(const std::string& event, const Json& payload) {
  // dump() with ensure_ascii escapes U+2028/U+2029 and every non-ASCII character, so the
  // text is a valid script literal whatever the payload holds.
  return "window.__WEFT__&&window.__WEFT__.__emit(" + Json(event).dump(-1, ' ', true, Json::error_handler_t::replace) + "," +
         payload.dump(-1, ' ', true, Json::error_handler_t::replace) + ");";
}

void Window::emit(const std::string& event, const Json& payload) { eval(emit_script(event, payload)); }

}  // namespace shell
