// kvthumb: makes thumbnails of media files with the KVThumbnailIconsGen
// component, as any client of the component would.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KVThumbCommand.h"

namespace {

std::vector<KVThumbCommand>& Registry() {
  static std::vector<KVThumbCommand> commands;
  return commands;
}

void PrintHelp(std::FILE* out) {
  std::fprintf(out, "usage: kvthumb COMMAND [ARGS...]\n\n");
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

// "kvthumb help COMMAND" and "kvthumb COMMAND --help": that command's usage.
int PrintCommandHelp(const std::string& name) {
  for (const KVThumbCommand& c : KVThumbCommands()) {
    if (name != c.name) continue;
    std::printf("usage: kvthumb %s\n\n%s\n", c.usage, c.summary);
    return 0;
  }
  std::fprintf(stderr, "kvthumb: unknown command '%s' (try kvthumb --help)\n", name.c_str());
  return 2;
}

bool AsksForHelp(const std::vector<std::string>& args) {
  const auto end = std::find(args.begin(), args.end(), "--");
  return std::find_if(args.begin(), end, [](const std::string& a) { return a == "--help" || a == "-h"; }) != end;
}

}  // namespace

KVThumbCommandRegistration::KVThumbCommandRegistration(const KVThumbCommand& command) {
  Registry().push_back(command);
}

const std::vector<KVThumbCommand>& KVThumbCommands() { return Registry(); }

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // --verbose anywhere before "--": the libraries' messages reach stderr.
  const auto end = std::find(args.begin(), args.end(), "--");
  if (const auto it = std::find(args.begin(), end, "--verbose"); it != end) {
    args.erase(it);
    setenv("KVTHUMB_DEBUG", "1", 1);
  }
  if (args.empty()) {
    PrintHelp(stderr);
    return 2;
  }
  const std::string name = args[0];
  if (name == "help" && args.size() > 1) return PrintCommandHelp(args[1]);
  if (name == "--help" || name == "-h" || name == "help") {
    PrintHelp(stdout);
    return 0;
  }
  if (AsksForHelp(args)) return PrintCommandHelp(name);
  if (name == "--version") {
    std::printf("kvthumb %s\n", KV_VERSION);
    return 0;
  }
  for (const KVThumbCommand& c : KVThumbCommands()) {
    if (name == c.name) return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  std::fprintf(stderr, "kvthumb: unknown command '%s' (try kvthumb --help)\n", name.c_str());
  return 2;
}
