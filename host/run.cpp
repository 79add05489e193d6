#include "host/run.h"

#include <malloc.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "config/context.h"
#include "host/command_handler.h"
#include "host/services.h"
#include "host/startup_hook.h"
#include "shell/core/app.h"
#include "shell/core/system_error.h"
#include "shell/gtk/gtk_app.h"

namespace host {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// The context carries large tables; it is built on a thread with a big stack of its own.
shell::Context build_context_on_thread() {
  struct Job {
    std::optional<shell::Context> context;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        pthread_setname_np(pthread_self(), "context-builder");
        try {
          static_cast<Job*>(p)->context = lunvar::generate_context();
        } catch (...) {
          std::fputs("the generated application context failed during creation\n", stderr);
          std::fflush(stderr);
          std::_Exit(101);
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) shell::fatal("unable to create thread with 8MiB stack: " + shell::SystemError::from_errno(rc).debug());
  pthread_join(thread, nullptr);
  return std::move(*job.context);
}

}  // namespace

void run() {
  // Two malloc arenas instead of one per thread that ever allocated (up to eight a core): the
  // upload, file and toolkit threads each kept freed memory in an arena of their own.
  mallopt(M_ARENA_MAX, 2);
  shell::Builder builder;
  register_services(builder);
  builder.command_handler(host_commands().handler());
  builder.setup(startup_hook);
  std::unique_ptr<shell::App> app = std::move(builder).build(build_context_on_thread());
  if (auto error = shell::gtk::run(*app)) shell::fatal("error while running the application: " + *error);
}

}  // namespace host
