// The commands the command-line harness builds into its copy of panelhost's
// main (in place of the file CMake generates for the program): the ones that
// read their input from the command line and write JSON, tables or a picture.
#pragma once
#include <CLI/CLI.hpp>
void add_inspect_command(CLI::App& app);
void add_render_command(CLI::App& app);
void add_vars_command(CLI::App& app);
void add_events_command(CLI::App& app);
inline void panelhost_add_commands(CLI::App& app) {
  add_inspect_command(app);
  add_render_command(app);
  add_vars_command(app);
  add_events_command(app);
}
