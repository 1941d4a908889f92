#include <gtest/gtest.h>

#include <cstdlib>

#include "config/settings.h"

namespace quillet {
namespace {

TEST(Settings, CompiledValueAndEnvironmentOverride) {
  unsetenv("QUILLET_UPDATE_FEED");
  // The build reads the version from the same file (one source for host and server).
  EXPECT_EQ(setting("VERSION"), QUILLET_VERSION);
  EXPECT_FALSE(std::string(QUILLET_VERSION).empty());
  EXPECT_FALSE(setting("UPDATE_FEED").empty());
  setenv("QUILLET_UPDATE_FEED", "", 1);  // an empty override switches the job off
  EXPECT_EQ(setting("UPDATE_FEED"), "");
  EXPECT_EQ(effective_settings()["UPDATE_FEED"], "");
  setenv("QUILLET_UPDATE_FEED", "http://127.0.0.1:9/feed.json", 1);
  EXPECT_EQ(effective_settings()["UPDATE_FEED"], "http://127.0.0.1:9/feed.json");
  unsetenv("QUILLET_UPDATE_FEED");
  EXPECT_EQ(setting("NO_SUCH_SETTING"), "");
}

}  // namespace
}  // namespace quillet
