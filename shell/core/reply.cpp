#include "shell/core/reply.h"

namespace shell {

std::string Reply::value_text() const {
  if (ok && !raw.empty()) return raw;
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Reply::wire_text() const {
  return std::string(ok ? "{\"ok\":" : "{\"err\":") + value_text() + "}";
}

struct Responder::State {
  std::shared_ptr<ReplySink> sink;
  std::atomic<bool> answered{false};

  bool claim() { return !answered.exchange(true); }
  ~State() {
    if (claim() && sink) sink->deliver(Reply::failure(Responder::kDropped));
  }
};

Responder::Responder(std::shared_ptr<ReplySink> sink) : state_(std::make_shared<State>()) {
  state_->sink = std::move(sink);
}

void Responder::send(Reply reply) const {
  if (!state_ || !state_->claim()) return;
  if (state_->sink) state_->sink->deliver(std::move(reply));
}

void Responder::resolve(Json value) const { send(Reply::success(std::move(value))); }
void Responder::reject(Json value) const { send(Reply::failure(std::move(value))); }
bool Responder::answered() const { return state_ && state_->answered.load(); }

}  // namespace shell
