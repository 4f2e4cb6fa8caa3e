// The commands of panelhost, and the convention every command follows.
//
// A command lives in its own file host/app/<name>_command.cpp, which defines
//
//   void add_<name>_command(CLI::App& app);
//
// That function adds a subcommand to `app` (app.add_subcommand("<name>", ...)),
// with its options, a footer of examples for --help, and a callback that does
// the work. The file is listed in host/app/CMakeLists.txt with one line,
//
//   panelhost_command(<name> [LIBRARIES lib...])
//
// which builds it into panelhost and makes main.cpp call add_<name>_command
// (the commands appear in --help in the order of those lines).
//
// The shared error path: a callback reports every failure by throwing
// panelhost::HostError (or letting one through). main.cpp catches it and
// prints one line on stderr, "panelhost <name>: <message>", and exits with 2;
// CLI11's own parse errors take the same path. A command that succeeds but has
// a negative answer to give (render --expect: the picture differs) writes its
// output and calls set_exit_code(1). So a callback writes nothing to
// stdout until its work has succeeded: it builds its output first and writes it
// last, with panelhost::write_stdout or panelhost::OutputFile (output.h), which
// check every write. Raw input quoted in a message goes through
// panelhost::quote (quote.h). Warnings go through warn() below.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

namespace panelhost::app {

// The subcommand being run ("inspect"); empty before one is chosen.
const std::string& command_name();
void set_command_name(std::string name);

// The exit code after a command that ran to its end: 0 unless the command set
// another (render --expect sets 1 when the picture differs from its reference).
int exit_code();
void set_exit_code(int code);

// A warning: one line on stderr, "panelhost <name>: warning: <text>"; the exit
// code stays as it is. Under --strict (set_strict) the first warning is an
// error instead (a HostError with the same text).
void warn(const std::string& text);
void set_strict(bool strict);

// A command's --help after its options: the forms of its command line
// ("panelhost inspect MODULE [OPTIONS] [STEP]..."), then `text` (what the
// words mean, and examples).
inline void set_footer(CLI::App* cmd, const std::string& forms, const std::string& text) {
  cmd->footer("Forms:\n  " + forms + "\n\n" + text);
}

// Wraps a command's work so that command_name() is set while it runs.
template <typename F>
auto command_callback(std::string name, F&& body) {
  return [name = std::move(name), body = std::forward<F>(body)]() {
    set_command_name(name);
    body();
  };
}

}  // namespace panelhost::app
