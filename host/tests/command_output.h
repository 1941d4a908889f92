#pragma once
// Runs a shell command line from a test and collects what it writes to standard output.
#include <stdio.h>

#include <string>

namespace quillet::testing_env {

struct CommandOutput {
  std::string out;  // standard output, byte for byte
  int status = -1;  // as pclose reports it; -1 when the command could not be started
};

inline CommandOutput run_command(const std::string& command) {
  CommandOutput result;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return result;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) result.out.append(buf, n);
  result.status = pclose(p);
  return result;
}

inline std::string command_output(const std::string& command) { return run_command(command).out; }

}  // namespace quillet::testing_env
