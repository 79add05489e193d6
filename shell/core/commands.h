#pragma once
// The host's own commands, addressed by bare name ("read_local_file"). The shell hands
// every call that is not a service operation to the command handler; a call the handler
// does not take is rejected with "Command {} not found".
#include <functional>
#include <map>
#include <string>

#include "shell/core/operation.h"

namespace shell {

// Takes a call and says whether it handled it. A handled call is answered (now or later)
// through its responder; an unhandled one is left untouched.
using CommandHandler = std::function<bool(Call&)>;

class CommandRegistry {
 public:
  // Registers one command; names are matched exactly, case-sensitive, whole name.
  CommandRegistry& add(std::string name, Operation op);

  // Runs the command named by the call, if any. Needs call.app for Worker and Blocking.
  bool handle(Call& call) const;
  // A CommandHandler over this registry (the registry is copied into it).
  CommandHandler handler() const;

 private:
  std::map<std::string, Operation, std::less<>> commands_;
};

}  // namespace shell
