#pragma once
// Counts the file and SQL operations a test page calls, and kills the program with SIGKILL
// at a chosen one: the way a crash or a killed process ends it, with nothing cleaned up. The
// moment is an operation number, not a time, so a kill can be replayed on any machine; only
// "N:during:US" adds a delay of US microseconds from the operation's start, landing inside it
// or just after it, whichever the machine makes it.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "shell/core/app.h"

namespace probe {

struct KillPlan {
  long at = 0;  // 1-based operation number; 0 never kills
  enum class When { before, during, after } when = When::before;
  long delay_us = 0;  // for `during`
};

inline KillPlan parse_kill(const std::string& text) {
  KillPlan plan;
  if (text.empty()) return plan;
  plan.at = std::strtol(text.c_str(), nullptr, 10);
  if (text.find(":after") != std::string::npos) plan.when = KillPlan::When::after;
  if (auto at = text.find(":during"); at != std::string::npos) {
    plan.when = KillPlan::When::during;
    if (text.size() > at + 8) plan.delay_us = std::strtol(text.c_str() + at + 8, nullptr, 10);
  }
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
        if (plan.when == KillPlan::When::before) ::kill(::getpid(), SIGKILL);
        if (plan.when == KillPlan::When::during) {
          const auto delay = std::chrono::microseconds(plan.delay_us);
          std::thread([delay] {
            std::this_thread::sleep_for(delay);
            ::kill(::getpid(), SIGKILL);
          }).detach();
          return;
        }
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
