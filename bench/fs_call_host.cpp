// The shell's file-system service behind a pipe, for benchmarks driven from the interface's
// code: one JSON call per line on stdin ({"id", "cmd", "args"}), one answer per line on
// stdout ({"id", "ok"} or {"id", "err"}). Calls go through the app's dispatch with the
// built-in permission set, as calls from the main window do; only WebKit's message channel
// is left out.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "acl_grants.h"
#include "shell/acl/gate.h"
#include "shell/core/app.h"
#include "shell/services/services.h"

namespace {

std::mutex out_mutex;
std::condition_variable answered;
int pending = 0;

struct LineSink : shell::ReplySink {
  shell::Json id;
  explicit LineSink(shell::Json i) : id(std::move(i)) {}
  void deliver(shell::Reply r) override {
    shell::Json line = {{"id", id}};
    if (r.ok) {
      line["ok"] = r.raw.empty() ? r.value : shell::Json::parse(r.raw);
    } else {
      line["err"] = r.value;
    }
    std::lock_guard lock(out_mutex);
    std::fputs((line.dump() + "\n").c_str(), stdout);
    std::fflush(stdout);
    --pending;
    answered.notify_all();
  }
};

}  // namespace

int main() {
  shell::Context ctx;
  ctx.config.identifier = "com.korvenhall.lunvar";
  ctx.app_scheme = "lunvar";
  ctx.permissions = shell::acl::make_permission_check(lunvar::acl::grant_table());
  shell::Builder builder;
  builder.service(shell::services::fs_service());
  auto app = std::move(builder).build(std::move(ctx));
  for (const auto& s : app->services())
    if (s.on_setup) s.on_setup(*app);

  std::string text;
  while (std::getline(std::cin, text)) {
    shell::Json request = shell::Json::parse(text, nullptr, false);
    if (request.is_discarded() || !request.is_object()) {
      std::fprintf(stderr, "not a call: %s\n", text.c_str());
      return 1;
    }
    shell::Call call;
    call.name = request.value("cmd", "");
    call.args = request.value("args", shell::Json::object());
    call.window = "main";
    call.origin = "lunvar://localhost";
    call.responder = shell::Responder(std::make_shared<LineSink>(request["id"]));
    {
      std::lock_guard lock(out_mutex);
      ++pending;
    }
    app->handle(std::move(call));
  }
  // Answer every call still running before the app goes away.
  std::unique_lock lock(out_mutex);
  answered.wait(lock, [] { return pending == 0; });
  return 0;
}
