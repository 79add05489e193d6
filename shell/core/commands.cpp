#include "shell/core/commands.h"

#include "shell/core/app.h"

namespace shell {

CommandRegistry& CommandRegistry::add(std::string name, Operation op) {
  commands_[std::move(name)] = std::move(op);
  return *this;
}

bool CommandRegistry::handle(Call& call) const {
  auto it = commands_.find(call.name);
  if (it == commands_.end()) return false;
  start_operation(it->second, std::move(call));
  return true;
}

CommandHandler CommandRegistry::handler() const {
  return [registry = *this](Call& call) { return registry.handle(call); };
}

}  // namespace shell
