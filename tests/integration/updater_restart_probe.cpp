// Run by the restart test from a copy of itself: replaces that copy with a small script,
// then restarts through the process service. What the script prints shows which file ran.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "shell/core/dispatch.h"
#include "shell/services/process/startup_executable.h"
#include "shell/services/services.h"
#include "shell/services/updater/replace_file.h"
#include "tests/integration/updater_fake_app.h"

int main() {
  using namespace updater_test;
  shell::Builder builder;
  builder.service(shell::services::process_service());
  shell::Service hooks{"hooks", {}, {}, {}, {}, {}};
  hooks.on_window_close = [](shell::App&, shell::Window&) { std::printf("window closing\n"); };
  hooks.on_exit = [](shell::App&) { std::printf("exit hook\n"); };
  builder.service(hooks);
  auto app = std::move(builder).build(test_context(shell::Json::object()));

  shell::services::updater::replace_file(shell::services::startup_executable(),
                                         "#!/bin/sh\n[ -e /proc/$$/fd/42 ] && echo \"descriptor 42 leaked\"\n"
                                         "echo \"new build with $# arguments\"\n",
                                         0755);
  // A descriptor left open without close-on-exec, as libraries sometimes do.
  ::dup2(::open("/dev/null", O_RDONLY), 42);
  QueuePlatform platform;
  platform.on_start = [&] {
    call(*app, "plugin:process|restart", shell::Json::object(), [](shell::Reply r) {
      std::printf("restart answered: %s\n", r.value.dump().c_str());
    });
  };
  if (auto error = app->run(platform)) std::printf("run failed: %s\n", error->c_str());
  return 0;
}
