// kvthumb: makes thumbnails of media files with the KVThumbnailIconsGen
// component, as any client of the component would.
#include <cstdio>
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
               "\n  kvthumb --help | --version\n\n"
               "The log file is the registry value \"LogFile\" under\n"
               "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarn\\KVRuntimeLogger in the file named by KV_REGISTRY.\n");
}

}  // namespace

KVThumbCommandRegistration::KVThumbCommandRegistration(const KVThumbCommand& command) {
  Registry().push_back(command);
}

const std::vector<KVThumbCommand>& KVThumbCommands() { return Registry(); }

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintHelp(stderr);
    return 2;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintHelp(stdout);
    return 0;
  }
  if (name == "--version") {
    std::printf("kvthumb %s\n", KV_VERSION);
    return 0;
  }
  for (const KVThumbCommand& c : KVThumbCommands()) {
    if (name == c.name) return c.run(std::vector<std::string>(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "kvthumb: unknown command '%s' (try kvthumb --help)\n", name.c_str());
  return 2;
}
