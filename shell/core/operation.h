#pragma once
// How a command or a service operation runs. One shape serves both the host's commands
// and the services' operations.
#include <functional>

#include "shell/core/call.h"

namespace shell {

enum class RunOn {
  Main,      // inside dispatch on the main thread; the reply is given before dispatch returns
  Worker,    // a task on the async worker pool; dispatch returns at once
  Blocking,  // a task on the blocking pool (file I/O)
  Deferred,  // started on the main thread; the body replies later through call.responder
};

// A body that returns its result (or throws CommandError / ArgError). A body may instead
// answer through call.responder itself (for example with Reply::raw_success); its return
// value is then ignored, since a call is answered only once.
using Body = std::function<Json(Call&)>;
// A body that answers through call.responder itself, exactly once, possibly later.
using DeferredBody = std::function<void(Call&)>;

struct Operation {
  RunOn run_on = RunOn::Main;
  Body body;              // for Main, Worker, Blocking
  DeferredBody deferred;  // for Deferred
};

inline Operation sync_op(Body b) { return {RunOn::Main, std::move(b), {}}; }
inline Operation async_op(Body b) { return {RunOn::Worker, std::move(b), {}}; }
inline Operation blocking_op(Body b) { return {RunOn::Blocking, std::move(b), {}}; }
inline Operation deferred_op(DeferredBody b) { return {RunOn::Deferred, {}, std::move(b)}; }

// Runs `body` and turns its outcome into the call's reply (ArgError and CommandError
// become rejections; any other exception becomes its what() text).
void run_body(const Body& body, Call& call);

// Starts `op` for `call` on the thread its kind asks for and routes the reply.
void start_operation(const Operation& op, Call call);

}  // namespace shell
