// kelvane-office: the local head-office server, and room for its maintenance
// subcommands (kelvane-office SUBCOMMAND ...).
#include <cstdio>
#include <string>
#include <vector>

#include "options.h"
#include "server.h"

// Turns the command line into an exit code: 2 for a refused subcommand or bad flags, 0 for help,
// otherwise whatever Serve returns. Errors go to standard error and the help text to standard
// output.
int main(int argc, char** argv) {
  using namespace kelvane::office;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "sign-update") {
    std::fprintf(stderr,
                 "kelvane-office: updates are signed with kelvane-sign-update; serve the folder "
                 "it writes with --update-dir\n");
    return 2;
  }
  // The word is optional: "serve --http-port 0" and "--http-port 0" parse alike.
  if (!args.empty() && args[0] == "serve") args.erase(args.begin());
  std::string error;
  std::optional<Options> options = ParseOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "kelvane-office: %s\nTry kelvane-office --help.\n", error.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  return Serve(*options);
}
