#pragma once
// Kills a copy of this test binary with SIGKILL at random moments while it saves in a loop.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "store_fixture.h"

extern char** environ;

namespace quillet::store_test {

// Two large texts that a half-written file could not be mistaken for.
inline std::string crash_payload(char fill) {
  return std::string(R"({"format":"quillet-envelope","version":1,"ciphertext":")") +
         std::string(2 << 20, fill) + "\"}";
}

// Starts `filter` in a child with STORE_CRASH_CHILD=`mode`, waits until it has saved once
// (it creates `ready`), lets it run a random while and kills it; then `check` looks at the files.
inline void kill_while_saving(const char* filter, const char* mode, const fs::path& ready,
                              int rounds, const std::function<void()>& check) {
  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> pause_us(0, 40000);
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  const std::string filter_arg = std::string("--gtest_filter=") + filter;
  setenv("STORE_CRASH_CHILD", mode, 1);
  setenv("STORE_CRASH_READY", ready.c_str(), 1);
  for (int round = 0; round < rounds; ++round) {
    fs::remove(ready);
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(filter_arg.c_str()),
                    const_cast<char*>("--gtest_also_run_disabled_tests"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 2000 && !fs::exists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(ready)) << "child never saved";
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(rng)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended on its own";
    check();
  }
  unsetenv("STORE_CRASH_CHILD");
  unsetenv("STORE_CRASH_READY");
}

// Body of the child: saves forever, alternating two payloads.
inline void save_forever(const std::function<void(const std::string&)>& save) {
  const std::string a = crash_payload('A'), b = crash_payload('B');
  const char* ready = getenv("STORE_CRASH_READY");
  for (unsigned long n = 0;; ++n) {
    save(n % 2 ? b : a);
    if (n == 0 && ready) put(ready, "1");
  }
}

}  // namespace quillet::store_test
