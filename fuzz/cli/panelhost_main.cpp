// panelhost's own main, built as panelhost_main(argc, argv) for the
// command-line harness: the same CLI11 application, error path and exit codes.
// Everything it includes comes first, so that the renaming touches main alone.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>

#include "commands.h"
#include "panelhost/error.h"
#include "panelhost/quote.h"
#include "panelhost/version.h"
#include "panelhost_commands.h"

#define main panelhost_main
#include "main.cpp"  // NOLINT(bugprone-suspicious-include)
#undef main
