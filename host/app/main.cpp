// panelhost: a headless, scriptable gauge host.
#include <cstdio>
#include <exception>
#include <string>

#include "commands.h"
#include "panelhost/error.h"
#include "panelhost/quote.h"
#include "panelhost/version.h"
// add_<name>_command declarations and the calls, generated from the
// panelhost_command() lines of CMakeLists.txt.
#include "panelhost_commands.h"

namespace panelhost::app {

namespace {
std::string g_command;
bool g_strict = false;
int g_exit_code = 0;
}  // namespace

int exit_code() { return g_exit_code; }
void set_exit_code(int code) { g_exit_code = code; }

const std::string& command_name() { return g_command; }
void set_command_name(std::string name) { g_command = std::move(name); }
void set_strict(bool strict) { g_strict = strict; }

// Before a command is chosen the name and its space are left out, giving "panelhost: warning:
// ...". A strict warning leaves by exception, so it ends the command at that point and main turns
// it into exit code 2.
void warn(const std::string& text) {
  if (g_strict) throw HostError(text + " (an error under --strict)");
  std::fprintf(stderr, "panelhost%s%s: warning: %s\n", g_command.empty() ? "" : " ",
               g_command.c_str(), text.c_str());
}

}  // namespace panelhost::app

namespace {

void fail(const std::string& message) {
  const std::string& name = panelhost::app::command_name();
  std::fprintf(stderr, "panelhost%s%s: %s\n", name.empty() ? "" : " ", name.c_str(),
               message.c_str());
}

// The subcommand a parse error belongs to, for its message.
void note_subcommand(const CLI::App& app) {
  // A parse error can occur before any command callback has run, so command_name() may still be
  // empty. The subcommands parsed so far supply it.
  for (const CLI::App* sub : app.get_subcommands()) {
    panelhost::app::set_command_name(sub->get_name());
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "panelhost: loads gauge modules, runs panel cycles, clicks and key events, and shows "
      "the result as JSON or pictures.",
      "panelhost"};
  app.set_version_flag("--version", "panelhost " PANELHOST_VERSION, "Print the version and exit");
  app.require_subcommand(1);
  // An option the subcommand doesn't know is an error there and isn't tried on the main command.
  app.fallthrough(false);
  app.footer(
      "Examples:\n"
      "  panelhost inspect compass --var heading_magnetic=90\n"
      "  panelhost render --panel --screens-on --out panel.png\n"
      "  panelhost vars compass\n"
      "Run 'panelhost COMMAND --help' for the options of a command.");
  panelhost_add_commands(app);
  // Checks the first word before parsing, so a mistyped command gets its own message. Words with a
  // leading dash, such as --version, are left to the parser.
  if (argc >= 2 && argv[1][0] != '-') {
    try {
      // The result isn't needed; the lookup throws if there is no such command.
      app.get_subcommand(argv[1]);
    } catch (const CLI::OptionNotFound&) {
      fail("unknown command " + panelhost::quote(argv[1]) + "; see panelhost --help");
      return 2;
    }
  }
  try {
    // Parsing also runs the chosen command's callback, so the HostErrors of a command surface
    // here, and the exit code is read only once it has finished.
    app.parse(argc, argv);
    return panelhost::app::exit_code();
  } catch (const CLI::CallForHelp& e) {
    // CLI11 reports help and version requests as exceptions derived from ParseError. They have to
    // be caught ahead of it, or asking for help would print an error and return 2.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    note_subcommand(app);
    // The parser's text may repeat raw input, so it is escaped and bounded first. The hint is
    // added after that and can't be cut off.
    std::string message = panelhost::printable(e.what(), 2 * panelhost::QUOTE_LIMIT);
    const std::string& name = panelhost::app::command_name();
    message += "; see panelhost" + (name.empty() ? std::string() : " " + name) + " --help";
    fail(message);
    return 2;
  } catch (const panelhost::HostError& e) {
    fail(e.what());
    return 2;
  } catch (const std::exception& e) {
    fail(e.what());
    return 2;
  }
}
