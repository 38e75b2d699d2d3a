// A subcommand of kvthumb. Each command file registers its commands at static
// initialisation with a KVThumbCommandRegistration object.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct KVThumbCommand {
  const char* name;     // "extract"
  const char* usage;    // one line: "extract URI [-o OUT|-] [-s SIZE] ..."
  const char* summary;  // what it does, for --help
  // args: the words after the command name. Returns the process exit code.
  int (*run)(const std::vector<std::string>& args);
};

struct KVThumbCommandRegistration {
  explicit KVThumbCommandRegistration(const KVThumbCommand& command);
};

// All registered commands, in registration order.
const std::vector<KVThumbCommand>& KVThumbCommands();

// "usage: kvthumb COMMAND [ARGS...]", every command's usage and summary,
// and how the tool as a whole is run.
void PrintHelp(std::FILE* out);
// "kvthumb help COMMAND" and "kvthumb COMMAND --help": that command's usage
// and summary on stdout, 0; for an unknown name an error on stderr, 2.
int PrintCommandHelp(const std::string& name);
