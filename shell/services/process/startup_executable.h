#pragma once
// The path of the running executable as it was when the process started. An update
// replaces that file, after which /proc/self/exe names the old, deleted one; a restart
// and an install both use the path recorded here.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace shell::services {

// Records the path on the first call (made while the services are registered) and
// returns it then and afterwards; empty when it cannot be read.
inline const std::string& startup_executable() {
  static const std::string path = [] {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }();
  return path;
}

// Ends this process image and starts `path` in its place, with only its own name as
// argument and the same environment. Returns only on failure, with errno set.
inline void reexecute(const std::string& path) {
  std::fflush(nullptr);
  // The new image starts as a fresh launch would: no descriptors of the old one (whose
  // web-view helpers wait for their sockets to close), no blocked or ignored signals.
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(fds);
    while (const dirent* e = ::readdir(fds)) {
      const int fd = std::atoi(e->d_name);
      if (fd > 2 && fd != own) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::closedir(fds);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  ::execv(path.c_str(), argv);
}

}  // namespace shell::services
