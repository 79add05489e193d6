#pragma once
// An Xvfb of this process, on a display number it picks itself. Windows of other tests on
// a shared display would cover ours and take the pointer; on our own display they cannot,
// and the screen is the same whatever display (or none) the test was started with.
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>

namespace e2e {

class PrivateDisplay {
 public:
  // 24-bit colour for the pixel checks, and room for the program's 1400x900 window.
  PrivateDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      // The server goes when this process does. Stopping it any earlier, from a destructor
      // at exit, pulls the display from under the toolkit's threads while they still run.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(0);
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    std::string number;
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  const std::string& name() const { return display_; }

 private:
  std::string display_;
};

// Moves this process, and the programs it starts, onto its own display before the toolkit
// starts; once per process. Without Xvfb, DISPLAY stays as it was.
inline void use_private_display() {
  static PrivateDisplay display;
  if (!display.name().empty()) setenv("DISPLAY", display.name().c_str(), 1);
}

}  // namespace e2e
