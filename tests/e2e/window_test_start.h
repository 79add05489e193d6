#pragma once
// The opening of a window test of the program against the service double: the test's own
// display, and a skip, with its reason, where there is no display or where the build does not
// trust the double's certificate (scripts/test builds with it). A macro, as a skip returns
// from the test itself.
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/context.h"
#include "tests/e2e/private_display.h"

#define START_WINDOW_TEST_AGAINST_THE_DOUBLE()                                               \
  e2e::use_private_display();                                                                \
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";    \
  if (lunvar::generate_context().extra_certificate.pem.empty())                              \
  GTEST_SKIP() << "built without EXTRA_TRUSTED_CERTIFICATE (scripts/test sets it to the double's)"
