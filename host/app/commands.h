#pragma once

// Subcommands of panelhost. Each takes argv with argv[0] = the subcommand's
// name and returns the process exit code.
int inspect_main(int argc, char** argv);
#if defined(PANELHOST_HAVE_RENDER)
int render_main(int argc, char** argv);
int play_main(int argc, char** argv);
#endif
#if defined(PANELHOST_HAVE_SERVE)
int serve_main(int argc, char** argv);
#endif
