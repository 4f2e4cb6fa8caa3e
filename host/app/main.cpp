// panelhost: a headless, scriptable gauge host.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "commands.h"
#include "panelhost/error.h"
#include "panelhost/inspect.h"

namespace {

void usage(std::FILE* to) {
  std::fputs(
      "usage: panelhost COMMAND ...\n"
      "  inspect MODULE [--var TOKEN=VALUE]... [--named NAME=VALUE]... [STEP]...\n"
#if defined(PANELHOST_HAVE_RENDER)
      "  render MODULE [...] --out FILE.png [--scale N] [--night]\n"
      "  render --panel [FILE] [...] --out FILE.png [--scale N] [--night]\n"
#endif
      "STEP: cycle | click:X,Y | click:X,Y:held | click:X,Y:right | set:TOKEN=VALUE |\n"
      "      named:NAME=VALUE\n",
      to);
}

}  // namespace

int inspect_main(int argc, char** argv) {
  try {
    std::string out;
    panelhost::run_inspect(argc, argv, out);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  } catch (const panelhost::HostError& e) {
    std::fprintf(stderr, "panelhost inspect: %s\n", e.what());
    return 2;
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  const std::string command = argv[1];
#if defined(PANELHOST_HAVE_SERVE)
  if (command == "serve") return serve_main(argc - 1, argv + 1);
#endif
  if (command == "inspect") return inspect_main(argc - 1, argv + 1);
#if defined(PANELHOST_HAVE_RENDER)
  if (command == "render") return render_main(argc - 1, argv + 1);
  if (command == "play") return play_main(argc - 1, argv + 1);
#endif
  if (command == "--help" || command == "-h" || command == "help") {
    usage(stdout);
    return 0;
  }
  std::fprintf(stderr, "panelhost: unknown command '%s'\n", command.c_str());
  usage(stderr);
  return 2;
}
