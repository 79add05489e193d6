// "plugin:os|...": facts about the operating system.
#include <sys/utsname.h>

#include <clocale>
#include <cstdlib>

#include "shell/services/services.h"

namespace shell::services {
namespace {

std::string uname_field(bool release) {
  struct utsname u;
  if (::uname(&u) != 0) return "";
  return release ? u.release : u.machine;
}

// "en_GB.UTF-8" -> "en-GB"; none for the C and POSIX locales.
Json locale_tag() {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* n : names) {
    const char* v = std::getenv(n);
    if (!v || !*v) continue;
    std::string s = v;
    s = s.substr(0, s.find_first_of(".@"));
    if (s == "C" || s == "POSIX" || s.empty()) return nullptr;
    for (char& ch : s)
      if (ch == '_') ch = '-';
    return s;
  }
  return nullptr;
}

}  // namespace

Service os_service() {
  Service s{"os", {}, {}, {}, {}, {}};
  s.op("platform", sync_op([](Call&) -> Json { return "linux"; }));
  s.op("os_type", sync_op([](Call&) -> Json { return "linux"; }));
  s.op("family", sync_op([](Call&) -> Json { return "unix"; }));
  s.op("arch", sync_op([](Call&) -> Json { return uname_field(false); }));
  s.op("version", sync_op([](Call&) -> Json { return uname_field(true); }));
  s.op("locale", sync_op([](Call&) -> Json { return locale_tag(); }));
  s.op("exe_extension", sync_op([](Call&) -> Json { return ""; }));
  return s;
}

}  // namespace shell::services
