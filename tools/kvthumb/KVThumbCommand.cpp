/*
 * Keeps a list of kvthumb's subcommands, filled by registration objects during static
 * initialisation, and prints help from it. PrintHelp lists every command, and PrintCommandHelp
 * looks one command up by name.
 */
#include "KVThumbCommand.h"

#include "ExitStatus.h"

namespace {

// A function-local static is built on its first use, so registrations from other files' static
// initialisers can push into it whatever order those files are initialised in.
std::vector<KVThumbCommand>& Registry() {
  static std::vector<KVThumbCommand> commands;
  return commands;
}

}  // namespace

// The list's order is the order in which the registration objects are constructed.
KVThumbCommandRegistration::KVThumbCommandRegistration(const KVThumbCommand& command) {
  Registry().push_back(command);
}

const std::vector<KVThumbCommand>& KVThumbCommands() { return Registry(); }

void PrintHelp(std::FILE* out) {
  std::fprintf(out, "usage: kvthumb COMMAND [ARGS...]\n\n");
  // Each command takes two lines: its usage, then its summary indented below it.
  for (const KVThumbCommand& c : KVThumbCommands()) std::fprintf(out, "  kvthumb %s\n      %s\n", c.usage, c.summary);
  std::fprintf(out,
               "\n  kvthumb --help | --version | help COMMAND | COMMAND --help\n"
               "\n--verbose (before or after the command) lets the media libraries' own messages through to\n"
               "standard error, as KVTHUMB_DEBUG=1 does; they go to the log file either way.\n"
               "Exit status: 0 success, 1 some file failed, 2 usage error, 3 the setup failed (no component,\n"
               "a store folder that takes no files, no space left).\n\n"
               "The log file is the registry value \"LogFile\" under\n"
               "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarn\\KVRuntimeLogger in the file named by KV_REGISTRY.\n");
}

// A linear search by name; if two commands share a name, the first registered wins.
int PrintCommandHelp(const std::string& name) {
  for (const KVThumbCommand& c : KVThumbCommands()) {
    if (name != c.name) continue;
    std::printf("usage: kvthumb %s\n\n%s\n", c.usage, c.summary);
    return kExitSuccess;
  }
  std::fprintf(stderr, "kvthumb: unknown command '%s' (try kvthumb --help)\n", name.c_str());
  // An unknown name is a usage error (2), not a failure of the tool.
  return kExitUsage;
}
