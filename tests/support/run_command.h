// Runs a command line and captures what it printed.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace paneltest {

// Runs a command through the shell, taking its standard output from a pipe and its error output
// from a temporary file, and returns both with the exit code.
struct CommandResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

inline CommandResult run_command(const std::string& command_line) {
  CommandResult r;
  // The process id keeps test programs running side by side apart; calls within one process share
  // the name, so they must not overlap.
  const auto err_file = std::filesystem::temp_directory_path() /
                        ("paneltest_stderr_" + std::to_string(::getpid()) + ".txt");
  const std::string full = command_line + " 2>" + err_file.string();
  FILE* pipe = ::popen(full.c_str(), "r");
  if (pipe == nullptr) return r;
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
  // pclose waits for the command to end, so the error file is complete before it is read.
  const int status = ::pclose(pipe);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err_file);
  std::stringstream ss;
  ss << in.rdbuf();
  r.err = ss.str();
  std::filesystem::remove(err_file);
  return r;
}

}  // namespace paneltest
