// A thumbnailer run as a process of its own, with limits: no input, its
// output captured, a private working folder, a clean environment, a time
// limit after which it and everything it started are killed, and a limit
// on its address space. Where bubblewrap works, the program runs in its
// sandbox (ThumbnailerSandbox.h).
//
// Every run has a supervisor: a forked copy of this process that starts the
// program in a process group of its own, enforces the time limit, then
// kills that group and reaps every process the program left behind (it is
// their subreaper), so no process outlives the run, not even as a zombie.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/ComTypes.h"

enum class SandboxMode {
  Auto,  // in the sandbox where bubblewrap can set one up, else without
  Off,   // never (the sandbox's own probe)
};

struct SThumbnailerLimits {
  std::chrono::milliseconds timeout{10000};
  std::uint64_t cbAddressSpace = std::uint64_t{2} << 30;
  SandboxMode sandbox = SandboxMode::Auto;
};

class CThumbnailerProcess {
 public:
  // What the time limit's end gives: HRESULT_FROM_WIN32(ERROR_TIMEOUT).
  static const HRESULT kTimedOut;

  // Runs argv (its program found on PATH unless named by path) in strFolder,
  // which is also its HOME and TMPDIR and, in the sandbox, the one place it
  // may write; strInputPath is the file the sandbox shows it, read-only.
  // The environment holds only PATH, HOME, TMPDIR, LANG and LC_ALL.
  // S_OK when the program exited with 0; kTimedOut when the limit ended it;
  // E_FAIL when it exited otherwise, was killed or could not be executed;
  // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when the program is not found.
  // The first bytes of its standard output and error go to pOutput.
  static HRESULT Run(const std::vector<std::string>& argv, const std::string& strInputPath,
                     const std::string& strFolder, const SThumbnailerLimits& limits, std::string* pOutput = nullptr);

  // The whole environment of a program run in the folder, as names and
  // values: the host's PATH, HOME and TMPDIR the folder, LANG and LC_ALL
  // C.UTF-8.
  static std::vector<std::pair<std::string, std::string>> Environment(const std::string& strFolder);
};
