// The client session key in a real Secret Service: Debian's gnome-keyring on a private D-Bus
// session bus, unlocked with a test password.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "command_output.h"
#include "base/clock.h"
#include "requirements.h"
#include "store_fixture.h"

extern char** environ;

namespace quillet::store_test {
namespace {

std::string run(const std::string& cmd) { return testing_env::command_output(cmd); }

bool have(const char* tool) { return !run(std::string("command -v ") + tool).empty(); }

class SessionKeyring : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    QUILLET_REQUIRE_TOOL(have("dbus-daemon") && have("gnome-keyring-daemon") &&
                             have("secret-tool") && have("dbus-send"),
                         "dbus-daemon, gnome-keyring-daemon, secret-tool or dbus-send");
    keyring_home_ = root / "keyring";
    fs::create_directories(keyring_home_ / "data");
    fs::create_directories(keyring_home_ / "run");
    fs::permissions(keyring_home_ / "run", fs::perms::owner_all);
    const std::string bus = run("dbus-daemon --session --fork --print-address=1 --print-pid=1");
    const auto nl = bus.find('\n');
    ASSERT_NE(nl, std::string::npos) << bus;
    address_ = bus.substr(0, nl);
    bus_pid_ = std::stoi(bus.substr(nl + 1));
    env_ = "env HOME=" + keyring_home_.string() +
           " XDG_DATA_HOME=" + (keyring_home_ / "data").string() +
           " XDG_RUNTIME_DIR=" + (keyring_home_ / "run").string() + " DBUS_SESSION_BUS_ADDRESS='" +
           address_ + "' ";
    start_keyring();
    set("DBUS_SESSION_BUS_ADDRESS", address_);
  }

  void TearDown() override {
    if (keyring_pid_ > 0) {
      kill(keyring_pid_, SIGCONT);
      kill(keyring_pid_, SIGTERM);
      waitpid(keyring_pid_, nullptr, 0);
    }
    if (bus_pid_ > 0) kill(bus_pid_, SIGTERM);
    base::set_process_clock(nullptr);
    StoreFixture::TearDown();
  }

  void start_keyring() {
    put(keyring_home_ / "pw", "test-password");
    const std::string cmd = "exec " + env_ +
                            "gnome-keyring-daemon --foreground --unlock --components=secrets < " +
                            (keyring_home_ / "pw").string() + " >/dev/null 2>&1";
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                    const_cast<char*>(cmd.c_str()), nullptr};
    ASSERT_EQ(posix_spawn(&keyring_pid_, "/bin/sh", nullptr, nullptr, argv, environ), 0);
    // Ready once it owns the Secret Service name on the bus.
    for (int i = 0; i < 200; ++i) {
      if (run(env_ + "dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
                     "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets")
              .find("boolean true") != std::string::npos)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "gnome-keyring did not start";
  }

  std::string stored_key() {
    return run(env_ +
               "secret-tool lookup xdg:schema app.quillet.ClientSessionKey purpose "
               "client-session");
  }
  void plant_key(const std::string& value) {
    run("printf %s '" + value + "' | " + env_ +
        "secret-tool store --label=planted xdg:schema app.quillet.ClientSessionKey purpose "
        "client-session");
  }

  std::string save(const std::string& text) {
    auto r = dispatch_command("save_client_session_json", {{"sessionJson", text}});
    EXPECT_TRUE(r.has_value()) << r.error();
    return slurp(data() / "client_session.json").substr(0, 8);  // the magic and key source
  }
  std::string load() {
    auto r = dispatch_command("load_client_session_json", json::object());
    return r ? r->get<std::string>() : "error: " + r.error();
  }

  fs::path keyring_home_;
  std::string address_, env_;
  pid_t bus_pid_ = 0, keyring_pid_ = 0;
};

TEST_F(SessionKeyring, KeyIsNeverReplacedAfterALookupErrorOrTimeOut) {
  base::ManualClock clock(1'800'000'000'000);
  base::set_process_clock(&clock);

  EXPECT_EQ(save(R"({"a":1})"), "QLSESS1S");
  EXPECT_EQ(load(), R"({"a":1})");
  const std::string key = stored_key();
  ASSERT_FALSE(key.empty());

  // A hung keyring: this save seals under the key file and the keyring rests for a while...
  kill(keyring_pid_, SIGSTOP);
  EXPECT_EQ(save(R"({"b":2})"), "QLSESS1F");
  EXPECT_EQ(load(), R"({"b":2})");
  kill(keyring_pid_, SIGCONT);
  EXPECT_EQ(save(R"({"c":3})"), "QLSESS1F");
  // ...and is asked again later, with the key it always had.
  clock.advance_ms(31'000);
  EXPECT_EQ(save(R"({"d":4})"), "QLSESS1S");
  EXPECT_EQ(load(), R"({"d":4})");
  EXPECT_EQ(stored_key(), key);

  // A stored value that is no key is a failed lookup, not a missing key: it is not replaced.
  plant_key("not-a-key");
  EXPECT_EQ(save(R"({"e":5})"), "QLSESS1F");
  EXPECT_EQ(load(), R"({"e":5})");
  EXPECT_EQ(stored_key(), "not-a-key");

  // The Secret Service gone from the bus: the lookup fails and the save still works.
  plant_key(key);
  kill(keyring_pid_, SIGTERM);
  waitpid(keyring_pid_, nullptr, 0);
  keyring_pid_ = 0;
  EXPECT_EQ(save(R"({"f":6})"), "QLSESS1F");
  EXPECT_EQ(load(), R"({"f":6})");
}

}  // namespace
}  // namespace quillet::store_test
