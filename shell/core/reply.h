#pragma once
// One reply per call. A Responder may be copied and handed between threads; the first
// resolve/reject wins, later ones are ignored, and a call whose last Responder is
// dropped unanswered is rejected so no promise in the page ever hangs.
#include <atomic>
#include <memory>
#include <string>

#include "shell/core/json.h"

namespace shell {

struct Reply {
  bool ok = true;
  Json value;  // the result, or the rejection value (normally a string)

  static Reply success(Json v) { return {true, std::move(v)}; }
  static Reply failure(Json v) { return {false, std::move(v)}; }
  // Wire form {"ok": value} or {"err": value}.
  Json to_wire() const;
};

// Where a call's reply goes. Called exactly once per call, from any thread; an
// implementation that must answer on the main thread hops there itself.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void deliver(Reply reply) = 0;
};

class Responder {
 public:
  Responder() = default;  // answers nowhere; for calls made without a sink
  explicit Responder(std::shared_ptr<ReplySink> sink);

  void resolve(Json value) const;
  void reject(Json value) const;
  void send(Reply reply) const;
  bool answered() const;

  // Text given to a call dropped without an answer.
  static constexpr const char* kDropped = "the call ended without a reply";

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace shell
