// Bridge figures in the real web view: median round trip of a no-op host command and of a
// no-op service call (through the permission check), median of one SQL INSERT through the
// bridge, and 1,000 INSERTs in sequence (WAL journal, as the interface sets it up). Beside
// them, in the same run, the floor: a bare script message of the same web view answered at
// once in its signal, which no bridge can beat; the no-op is reported as a ratio to it. Calls
// carrying a large text argument, and calls carrying bytes, against floors of the same size.
//   xvfb-run -a build/bench/bridge_bench
#include <webkit2/webkit2.h>

#include <cstdio>

#include "shell/gtk/web_window.h"
#include "tests/e2e/services_harness.h"

namespace {

gboolean answer_at_once(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{\"ok\":null}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

}  // namespace

int main() {
  using namespace services_e2e;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs an X display (run under xvfb-run)\n");
    return 2;
  }
  TempHome home;
  shell::Json figures;
  bool done = false;
  PageRun run;
  run.script_file = BRIDGE_BENCH_JS;
  run.limit = std::chrono::seconds(120);
  run.commands = [&](shell::CommandRegistry& c) {
    c.add("bench_noop", shell::sync_op([](shell::Call&) -> shell::Json { return nullptr; }));
    // Consumes the bytes it is given: answers how many there are.
    c.add("bench_bytes", shell::sync_op([](shell::Call& call) -> shell::Json {
      const shell::Json& data = call.arg("data");
      if (!data.is_binary()) throw shell::CommandError("no bytes");
      return data.get_binary().size();
    }));
    c.add("bench_report", shell::sync_op([&](shell::Call& call) -> shell::Json {
      figures = call.args;
      done = true;
      return nullptr;
    }));
  };
  run.tick = [&](shell::App&) { return !done; };
  run.ready = [](shell::App& app) {
    auto* window = dynamic_cast<shell::gtk::WebWindow*>(app.window("main"));
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(window->view());
    g_signal_connect(content, "script-message-with-reply-received::bench_floor", G_CALLBACK(answer_at_once), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench_floor", nullptr);
  };
  if (auto error = run_page(run)) {
    std::fprintf(stderr, "bench failed: %s\n", error->c_str());
    return 1;
  }
  if (figures.contains("hostNoopMedianMs") && figures.contains("floorMedianMs"))
    figures["hostNoopToFloor"] = figures["hostNoopMedianMs"].get<double>() / figures["floorMedianMs"].get<double>();
  std::printf("%s\n", figures.dump(2).c_str());
  return figures.contains("error") ? 1 : 0;
}
