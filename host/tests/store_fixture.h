/*
 * Builds a fresh directory tree under /tmp for a test, points the environment at it and runs
 * commands there through dispatch_command. A variable's former value is saved before its first
 * change, and TearDown restores it before deleting the tree. A subclass that overrides SetUp or
 * TearDown must call the base version, or the tree is not built or the environment leaks into the
 * next test.
 */
#pragma once
// Shared fixture of the storage tests: a private temporary world (program folder, home, XDG
// folders) set through the environment, so no test touches a real user folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "commands/command.h"

namespace quillet::store_test {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so use fs::exists where missing and empty
// must differ.
inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Folders the tests make themselves (put) are then not group-writable, which the data
    // folder must never be, whatever umask the suite was started with.
    old_umask_ = ::umask(022);
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quillet-store-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    app = root / "app";
    home = root / "home";
    fs::create_directories(app);
    fs::create_directories(home);
    set("TARNWICK_EXE_DIR", app.string());
    set("HOME", home.string());
    set("XDG_DATA_HOME", (home / ".local/share").string());
    set("XDG_CONFIG_HOME", (home / ".config").string());
    for (const char* v :
         {"DBUS_SESSION_BUS_ADDRESS", "TARNWICK_LAUNCHER_EXE", "USERPROFILE", "OneDrive",
          "OneDriveConsumer", "OneDriveCommercial", "QUILLET_CA_FILE", "QUILLET_PLUGIN_CENTER"})
      unset(v);
  }

  void TearDown() override {
    for (auto& [name, old] : saved_) {
      if (old)
        setenv(name.c_str(), old->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    // Owner rights are added back because remove_all cannot empty a folder that a test made
    // read-only; the error code keeps cleanup from throwing.
    std::error_code ec;
    fs::permissions(app, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
    ::umask(old_umask_);
  }

  void set(const std::string& name, const std::string& value) {
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    remember(name);
    unsetenv(name.c_str());
  }

  CommandResult call(const char* name, json args = json::object()) {
    return dispatch_command(name, args);
  }

  // A failure is recorded without ending the test, and the caller gets null JSON.
  json ok(const char* name, json args = json::object()) {
    auto r = call(name, args);
    EXPECT_TRUE(r.has_value()) << name << ": " << (r.has_value() ? "" : r.error());
    return r.value_or(json());
  }

  std::string err(const char* name, json args = json::object()) {
    auto r = call(name, args);
    EXPECT_FALSE(r.has_value()) << name << " unexpectedly succeeded";
    return r.has_value() ? std::string() : r.error();
  }

  fs::path data() const { return app / "Quillet-data"; }

  fs::path root, app, home;

 private:
  // Only the first value seen is kept, so setting a variable twice still restores what was there
  // before the test; nullopt means it was unset, which differs from empty.
  void remember(const std::string& name) {
    if (saved_.count(name)) return;
    const char* v = getenv(name.c_str());
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
  mode_t old_umask_ = 0;
};

inline bool starts_with(const std::string& s, const std::string& prefix) {
  return s.rfind(prefix, 0) == 0;
}

}  // namespace quillet::store_test
