#include "shell/services/updater/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "shell/core/system_error.h"
#include "shell/services/updater/update_error.h"

namespace shell::services::updater {
namespace {

std::string os_error(int code) { return SystemError::from_errno(code).to_string(); }

// Closes the descriptor and removes the temporary file unless the rename has happened.
struct TempFile {
  std::string path;
  int fd = -1;
  bool keep = false;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!keep && !path.empty()) ::unlink(path.c_str());
  }
};

}  // namespace

void replace_file(const std::string& target_in, std::string_view bytes, mode_t mode) {
  // A link is followed, so the file it names is replaced and the link stays.
  std::string target = target_in;
  if (char* real = ::realpath(target_in.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  auto slash = target.rfind('/');
  if (slash == std::string::npos) throw UpdateError("cannot replace " + target + ": not an absolute path");
  const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
  const std::string base = target.substr(slash + 1);

  TempFile tmp;
  std::string pattern = folder + (folder == "/" ? "" : "/") + "." + base + ".update-XXXXXX";
  if ((tmp.fd = ::mkostemp(pattern.data(), O_CLOEXEC)) < 0) {
    int e = errno;
    throw UpdateError("cannot write to the folder " + folder + ": " + os_error(e));
  }
  tmp.path = pattern;

  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(tmp.fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      throw UpdateError("cannot write the new " + base + ": " + os_error(e));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fchmod(tmp.fd, mode) != 0 || ::fsync(tmp.fd) != 0) {
    int e = errno;
    throw UpdateError("cannot write the new " + base + ": " + os_error(e));
  }
  int fd = tmp.fd;
  tmp.fd = -1;
  if (::close(fd) != 0) {
    int e = errno;
    throw UpdateError("cannot write the new " + base + ": " + os_error(e));
  }
  if (::rename(tmp.path.c_str(), target.c_str()) != 0) {
    int e = errno;
    throw UpdateError("cannot replace " + target + ": " + os_error(e));
  }
  tmp.keep = true;

  // The rename is only durable once the folder itself is on disk.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace shell::services::updater
