#include <gtest/gtest.h>

#include "shell/services/updater/version.h"

namespace {

using namespace shell::services::updater;

TEST(UpdaterVersion, RefusesWhatIsNotASemanticVersion) {
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b",
                          "1.2.3+", "1.2.x", " 1.2.3", "1.2.3 ", "-1.2.3", "1.2.3-ä", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_version(bad)) << bad;
  for (const char* good : {"0.6.1", "v0.6.1", "1.2.3-rc.1", "1.2.3-0", "1.2.3+build.7", "1.2.3-x-y.9+b"})
    EXPECT_TRUE(parse_version(good)) << good;
}

TEST(UpdaterVersion, OrdersByPrecedence) {
  // Each is older than the next.
  const char* ordered[] = {"0.6.1",      "0.6.2-alpha", "0.6.2-alpha.1", "0.6.2-alpha.beta", "0.6.2-beta",
                           "0.6.2-beta.2", "0.6.2-beta.11", "0.6.2-rc.1", "0.6.2", "0.6.10", "0.10.0", "1.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto a = *parse_version(ordered[i]), b = *parse_version(ordered[i + 1]);
    EXPECT_LT(compare(a, b), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compare(b, a), 0) << ordered[i + 1] << " > " << ordered[i];
  }
  EXPECT_EQ(compare(*parse_version("1.2.3+a"), *parse_version("v1.2.3+b")), 0);
}

}  // namespace
