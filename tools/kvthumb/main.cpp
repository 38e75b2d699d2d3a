// kvthumb: makes thumbnails of media files with the KVThumbnailIconsGen
// component, as any client of the component would.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "ExitStatus.h"
#include "KVThumbCommand.h"

namespace {

// The tool's own options, before the command.
struct SToolOptions {
  bool bHelp = false;
  bool bVersion = false;
  std::vector<std::string> command;  // the command's name, then its words
};

// Reads the tool's options up to the first word that is none: that word and
// every one after it belong to the command, whose own parser reads them. An
// unknown option is taken for the command's name. The exit status on an
// error, else nothing.
std::optional<int> ParseToolOptions(int argc, char** argv, SToolOptions& o) {
  CLI::App app("kvthumb");
  app.set_help_flag();
  app.prefix_command();
  app.add_flag("-h,--help", o.bHelp);
  app.add_flag("--version", o.bVersion);
  // --verbose (here or among the command's options): the libraries'
  // messages reach stderr.
  app.add_flag_callback("--verbose", [] { setenv("KVTHUMB_DEBUG", "1", 1); });
  try {
    app.parse(argc, argv);
  } catch (const CLI::Error& error) {
    std::fprintf(stderr, "kvthumb: %s\n", error.what());
    return kExitUsage;
  }
  o.command = app.remaining();
  return std::nullopt;
}

int RunCommand(const std::vector<std::string>& words) {
  const std::string& name = words[0];
  if (name == "help") {
    if (words.size() > 1) return PrintCommandHelp(words[1]);
    PrintHelp(stdout);
    return kExitSuccess;
  }
  for (const KVThumbCommand& c : KVThumbCommands()) {
    if (name == c.name) return c.run(std::vector<std::string>(words.begin() + 1, words.end()));
  }
  std::fprintf(stderr, "kvthumb: unknown command '%s' (try kvthumb --help)\n", name.c_str());
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  SToolOptions o;
  if (const std::optional<int> exit = ParseToolOptions(argc, argv, o)) return *exit;
  if (o.bHelp) {
    PrintHelp(stdout);
    return kExitSuccess;
  }
  if (o.bVersion) {
    std::printf("kvthumb %s\n", KV_VERSION);
    return kExitSuccess;
  }
  if (o.command.empty()) {
    PrintHelp(stderr);
    return kExitUsage;
  }
  return RunCommand(o.command);
}
