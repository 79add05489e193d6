#include "shell/core/spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

extern char** environ;

namespace shell {

namespace {

std::mutex own_mutex;
std::vector<std::string> own_variables;  // "NAME="

}  // namespace

bool set_variable_for_own_processes(const std::string& name, const std::string& value) {
  if (std::getenv(name.c_str())) return false;
  setenv(name.c_str(), value.c_str(), 0);
  std::lock_guard lock(own_mutex);
  own_variables.push_back(name + "=");
  return true;
}

std::optional<SystemError> spawn_detached(const std::string& program,
                                          const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<char*> env;
  {
    std::lock_guard lock(own_mutex);
    for (char** e = environ; *e; ++e) {
      bool own = false;
      for (const auto& prefix : own_variables) own = own || std::string_view(*e).starts_with(prefix);
      if (!own) env.push_back(*e);
    }
  }
  env.push_back(nullptr);

  // posix_spawnp reports a failed exec (such as a program not found) as its result.
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), env.data());
  if (rc != 0) return SystemError::from_errno(rc);

  // Reap the child whenever it ends so it never lingers as a zombie.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return std::nullopt;
}

}  // namespace shell
