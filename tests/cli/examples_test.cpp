// Every example the README and docs/*.md give runs as written, with the built
// panelhost on PATH, so no example can rot.
//
// A fenced ```sh block is an example when the line before it is one of:
//   <!-- example -->             run as one bash script in a fresh folder
//   <!-- example: long -->       the same, in the long test (videos of whole flights)
//   <!-- example: file NAME -->  (before any fenced block) its text is written to NAME
//                                in the folder of every example of that document
//   <!-- example: tree -->       (docs/writing-a-gauge.md) run in a copy of the source
//   <!-- example: tree windows -->  tree by tests/new_gauge, not here
// A line of an example that ends in '&' starts a server: it must print its
// first line on standard output before the next line runs, and it must end
// cleanly (exit 0, or the SIGTERM it is sent) once the block's other lines are
// done.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"

namespace {

namespace fs = std::filesystem;

struct Example {
  std::string where;  // doc:line
  bool long_running = false;
  std::vector<std::string> lines;
};

struct Doc {
  fs::path path;
  std::map<std::string, std::string> files;
  std::vector<Example> examples;
};

std::vector<Doc> read_docs() {
  std::vector<fs::path> paths = {fs::path(PANEL_SOURCE_DIR) / "README.md"};
  for (const auto& e : fs::directory_iterator(fs::path(PANEL_SOURCE_DIR) / "docs")) {
    if (e.path().extension() == ".md") paths.push_back(e.path());
  }
  std::vector<Doc> docs;
  const std::regex file_marker(R"(<!-- example: file ([A-Za-z0-9_.-]+) -->)");
  for (const auto& path : paths) {
    Doc doc{path, {}, {}};
    std::ifstream in(path);
    std::string line;
    std::string marker;  // the marker line just before a fence
    std::string file_name;
    bool inside = false;
    bool collecting = false;
    int number = 0;
    Example current;
    std::string file_text;
    while (std::getline(in, line)) {
      ++number;
      if (inside) {
        if (line == "```") {
          inside = false;
          if (collecting) {
            if (!file_name.empty()) {
              doc.files[file_name] = file_text;
            } else {
              doc.examples.push_back(current);
            }
          }
          collecting = false;
          file_name.clear();
          continue;
        }
        if (!collecting) continue;
        if (!file_name.empty()) {
          file_text += line + "\n";
        } else if (!line.empty()) {
          current.lines.push_back(line);
        }
        continue;
      }
      if (line.rfind("```", 0) == 0) {
        inside = true;
        std::smatch m;
        if (std::regex_match(marker, m, file_marker)) {
          collecting = true;
          file_name = m[1];
          file_text.clear();
        } else if ((marker == "<!-- example -->" || marker == "<!-- example: long -->") &&
                   line == "```sh") {
          collecting = true;
          current = Example{path.filename().string() + ":" + std::to_string(number + 1),
                            marker == "<!-- example: long -->",
                            {}};
        }
        marker.clear();
        continue;
      }
      marker = line;
    }
    docs.push_back(doc);
  }
  return docs;
}

// A server started by a line ending in '&'.
struct Background {
  pid_t pid = -1;
  int out = -1;  // its standard output, read until its first line
  std::string command;
  fs::path err;
};

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Starts `command` in `dir` with its own process group; returns once it has
// printed a line on standard output (or failed: the reason goes to `error`).
Background start_background(const std::string& command, const fs::path& dir, int index,
                            const std::string& path_env, std::string& error) {
  Background b{-1, -1, command, dir / (".stderr_" + std::to_string(index))};
  int fds[2];
  if (::pipe(fds) != 0) {
    error = "pipe failed";
    return b;
  }
  const std::string script =
      "export PATH='" + path_env + "'; exec " + command + " 2>" + b.err.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  b.pid = pid;
  b.out = fds[0];
  std::string out;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (out.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      error = "printed nothing within 60 s";
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) {
      error = "ended before printing a line: " + read_text(b.err);
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  // The rest of its output is not read; the pipe stays open so it may write.
  return b;
}

// Ends a server; empty when it ended cleanly.
std::string stop_background(const Background& b) {
  ::kill(-b.pid, SIGTERM);
  int status = 0;
  ::waitpid(b.pid, &status, 0);
  ::close(b.out);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) return {};
  return "'" + b.command + "' did not end cleanly (status " + std::to_string(status) +
         "): " + read_text(b.err);
}

void run_example(const Doc& doc, const Example& ex) {
  const fs::path work = fs::temp_directory_path() / ("panelhost_ex_" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  for (const auto& [name, text] : doc.files) {
    std::ofstream(work / name) << text;
  }
  const std::string path_env = std::string(PANEL_BINARY_DIR) + "/bin:" + std::getenv("PATH");
  const std::regex background(R"(^(.*\S)\s*&\s*(#.*)?$)");
  std::vector<Background> servers;
  std::string script;
  auto run_script = [&] {
    if (script.empty()) return;
    const fs::path file = work / ".example.sh";
    std::ofstream(file) << "set -euo pipefail\nexport PATH='" << path_env << "'\n" << script;
    const auto r = paneltest::run_command("cd " + work.string() + " && bash " + file.string());
    EXPECT_EQ(r.exit_code, 0) << ex.where << ":\n" << script << r.err;
    script.clear();
  };
  for (const auto& line : ex.lines) {
    std::smatch m;
    if (std::regex_match(line, m, background)) {
      run_script();
      std::string error;
      servers.push_back(
          start_background(m[1], work, static_cast<int>(servers.size()), path_env, error));
      EXPECT_TRUE(error.empty()) << ex.where << ": " << line << ": " << error;
    } else {
      script += line + "\n";
    }
  }
  run_script();
  for (auto it = servers.rbegin(); it != servers.rend(); ++it) {
    if (it->pid <= 0) continue;
    const std::string error = stop_background(*it);
    EXPECT_TRUE(error.empty()) << ex.where << ": " << error;
  }
  fs::remove_all(work);
}

int run_all(bool long_ones) {
  int count = 0;
  std::set<std::string> seen;  // the same example in two documents runs once
  for (const auto& doc : read_docs()) {
    for (const auto& ex : doc.examples) {
      if (ex.long_running != long_ones) continue;
      std::string text;
      for (const auto& l : ex.lines) text += l + "\n";
      if (!seen.insert(text).second) continue;
      SCOPED_TRACE(ex.where);
      run_example(doc, ex);
      ++count;
    }
  }
  return count;
}

TEST(DocumentedExamples, RunAsWritten) { EXPECT_GE(run_all(false), 7); }

// Whole flights made into videos: minutes each, so in the native run only.
TEST(DocumentedLongExamples, RunAsWritten) { EXPECT_GE(run_all(true), 1); }

// The markers themselves: an example block that is not ```sh, or a marker
// nobody reads, would quietly stop an example from running.
TEST(DocumentedExamples, MarkersAreRead) {
  for (const auto& doc : read_docs()) {
    std::ifstream in(doc.path);
    std::string line;
    std::string previous;
    while (std::getline(in, line)) {
      if (previous.rfind("<!-- example", 0) == 0) {
        const bool file = previous.rfind("<!-- example: file ", 0) == 0;
        EXPECT_TRUE(file ? line.rfind("```", 0) == 0 : line == "```sh")
            << doc.path.filename() << ": a marker must stand right before its block: " << line;
      }
      previous = line;
    }
  }
}

}  // namespace
