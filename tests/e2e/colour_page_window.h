#pragma once
// A window of the program's size (1400x900) showing one page: `body` (no more than text) over
// the CSS colour `background`, served under a scheme of the caller's own. The drawing pool's
// window test and benchmarks draw it.
#include <string>

#include "shell/core/app.h"

// Text to draw over the colour, for frames with glyphs in them.
inline constexpr const char* kColourPageText = "<p style='font:40px sans-serif'>A page of text over a colour.</p>";

inline shell::Context colour_page_window(const std::string& name, const std::string& background, const std::string& body) {
  shell::Context ctx;
  ctx.app_scheme = name;
  ctx.config.identifier = "com.example." + name;
  shell::WindowConfig config;
  config.label = "main";
  config.title = name;
  config.width = 1400;
  config.height = 900;
  config.url = "index.html";
  ctx.config.windows = {config};
  ctx.app_protocol = [page = "<!DOCTYPE html><html><body style='margin:0;background:" + background + "'>" + body +
                                "</body></html>"](const shell::WebRequest&) {
    shell::WebResponse out;
    out.content_type = "text/html";
    out.body = page;
    return out;
  };
  return ctx;
}
