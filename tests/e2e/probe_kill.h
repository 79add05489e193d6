#pragma once
// Counts the file and SQL operations a test page calls, and kills the program with SIGKILL
// at a chosen one: the way a crash or a killed process ends it, with nothing cleaned up. The
// moment is an operation number, not a time, so a kill can be replayed on any machine.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "shell/core/app.h"

namespace probe {

struct KillPlan {
  long at = 0;         // 1-based operation number; 0 never kills
  bool after = false;  // once the operation is done and before its answer reaches the page
};

inline KillPlan parse_kill(const std::string& text) {
  KillPlan plan;
  if (text.empty()) return plan;
  plan.at = std::strtol(text.c_str(), nullptr, 10);
  plan.after = text.find(":after") != std::string::npos;
  return plan;
}

inline std::atomic<long>& counted() {
  static std::atomic<long> n{0};
  return n;
}

inline long operations_counted() { return counted().load(); }

// Passes the reply on, unless this is the operation to die after.
class KillingSink : public shell::ReplySink {
 public:
  KillingSink(shell::Responder inner, bool die) : inner_(std::move(inner)), die_(die) {}
  void deliver(shell::Reply reply) override {
    if (die_) ::kill(::getpid(), SIGKILL);
    inner_.send(std::move(reply));
  }

 private:
  shell::Responder inner_;
  bool die_;
};

// Wraps every operation of the file-system and SQL services; call before the app runs.
inline void count_operations(shell::App& app, KillPlan plan) {
  // The services are the app's own, built once; the wrapping happens before any call.
  auto& services = const_cast<std::vector<shell::Service>&>(app.services());
  for (shell::Service& service : services) {
    if (service.name != "fs" && service.name != "sql") continue;
    for (auto& [name, op] : service.operations) {
      auto enter = [plan](shell::Call& call) {
        const long n = ++counted();
        if (n != plan.at) return;
        if (!plan.after) ::kill(::getpid(), SIGKILL);
        call.responder = shell::Responder(std::make_shared<KillingSink>(call.responder, true));
      };
      if (op.body) {
        op.body = [enter, inner = op.body](shell::Call& call) {
          enter(call);
          return inner(call);
        };
      }
      if (op.deferred) {
        op.deferred = [enter, inner = op.deferred](shell::Call& call) {
          enter(call);
          inner(call);
        };
      }
    }
  }
}

}  // namespace probe
