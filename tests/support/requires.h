#pragma once
// A test that needs something of the machine (a program, a display, a device, root): on a
// developer's machine without it the test is skipped with the reason; under CI (CI=true), where
// the set-up installs everything, the same absence is a failure, so nothing goes untested there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace mzo::testing {

inline bool underCi() {
  const char* ci = std::getenv("CI");
  return ci && *ci && std::strcmp(ci, "0") != 0 && std::strcmp(ci, "false") != 0;
}

}  // namespace mzo::testing

// Use in a test body or a fixture's SetUp: MZO_REQUIRE(found, "needs Xvfb and xdotool");
#define MZO_REQUIRE(condition, why)                                              \
  if (condition) {                                                                \
  } else if (::mzo::testing::underCi()) {                                         \
    FAIL() << why << " (under CI the set-up provides it)";                        \
  } else                                                                          \
    GTEST_SKIP() << why
