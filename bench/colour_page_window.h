#pragma once
// The window the drawing benchmarks measure: the program's size (1400x900) showing a page of
// text over a colour, served under a scheme of the benchmark's own.
#include <string>

#include "shell/core/app.h"

inline shell::Context colour_page_window(const std::string& name) {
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
  ctx.app_protocol = [](const shell::WebRequest&) {
    shell::WebResponse out;
    out.content_type = "text/html";
    out.body = "<!DOCTYPE html><html><body style='margin:0;background:rgb(200,0,0)'>"
               "<p style='font:40px sans-serif'>A page of text over a colour.</p></body></html>";
    return out;
  };
  return ctx;
}
