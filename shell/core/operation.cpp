#include "shell/core/operation.h"

#include <exception>

#include "shell/core/app.h"

namespace shell {

void run_body(const Body& body, Call& call) {
  try {
    call.resolve(body(call));
  } catch (const CommandError& e) {
    call.reject(e.value);
  } catch (const ArgError& e) {
    call.reject(e.what());
  } catch (const std::exception& e) {
    call.reject(e.what());
  } catch (...) {
    call.reject("unknown error");
  }
}

void start_operation(const Operation& op, Call call) {
  switch (op.run_on) {
    case RunOn::Main:
      run_body(op.body, call);
      return;
    case RunOn::Deferred:
      try {
        op.deferred(call);
      } catch (const CommandError& e) {
        call.reject(e.value);
      } catch (const std::exception& e) {
        call.reject(e.what());
      }
      return;
    case RunOn::Worker:
    case RunOn::Blocking: {
      if (!call.app) {
        run_body(op.body, call);
        return;
      }
      ThreadPool& pool =
          op.run_on == RunOn::Worker ? call.app->runtime().workers() : call.app->runtime().blocking();
      Responder responder = call.responder;
      bool queued = pool.submit([body = op.body, call = std::move(call)]() mutable { run_body(body, call); });
      if (!queued) responder.reject(kBackgroundTaskFailed);
      return;
    }
  }
}

}  // namespace shell
