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
  // A successful result already serialised as JSON text; used instead of `value` when
  // set, so large results (file contents) skip building a JSON tree.
  std::string raw;

  static Reply success(Json v) { return {true, std::move(v), {}}; }
  static Reply failure(Json v) { return {false, std::move(v), {}}; }
  static Reply raw_success(std::string json_text) { return {true, nullptr, std::move(json_text)}; }
  // The result as JSON text (compact).
  std::string value_text() const;
  // Wire form {"ok": value} or {"err": value}, as JSON text.
  std::string wire_text() const;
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
