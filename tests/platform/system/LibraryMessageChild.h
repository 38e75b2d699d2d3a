// Runs a piece of code in a child process whose standard error goes to a
// file and whose registry names a log file, with or without KVTHUMB_DEBUG,
// so that a test sees where a library's message went. The logger reads the
// registry and KVTHUMB_DEBUG is read once: the test process itself must not
// log or ask before it forks.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "logger/TestRegistry.h"

struct SChildMessages {
  int exitCode = -1;
  std::string stderrText;
  std::string log;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline SChildMessages RunWithLibraryMessages(bool bDebug, const std::function<void()>& body) {
  CTempFolder folder;
  WriteRegistry(folder.Path("registry.reg"), "\"LogFile\"=\"" + folder.Path("kv.log") + "\"");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("KV_REGISTRY", folder.Path("registry.reg").c_str(), 1);
    if (bDebug)
      ::setenv("KVTHUMB_DEBUG", "1", 1);
    else
      ::unsetenv("KVTHUMB_DEBUG");
    const int fd = ::open(folder.Path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(125);
    body();
    ::_exit(0);
  }
  SChildMessages result;
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.stderrText = ReadWholeFile(folder.Path("stderr.txt"));
  result.log = ReadWholeFile(folder.Path("kv.log"));
  return result;
}
