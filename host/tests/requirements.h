#pragma once
// Tests that need an outside tool (Xvfb, openbox, oathtool, gnome-keyring). On a developer's
// machine without it such a test is skipped and says so; under CI (CI=true), where
// scripts/setup has installed every tool, a missing tool is a failure: a skip there would
// hide a test that never ran.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace quillet::testing_env {
inline bool under_ci() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}
}  // namespace quillet::testing_env

#define QUILLET_REQUIRE_TOOL(present, what)                                     \
  do {                                                                          \
    if (!(present)) {                                                           \
      if (::quillet::testing_env::under_ci())                                   \
        FAIL() << what << " missing: scripts/setup installs it on CI machines"; \
      else                                                                      \
        GTEST_SKIP() << what << " missing";                                     \
    }                                                                           \
  } while (0)
