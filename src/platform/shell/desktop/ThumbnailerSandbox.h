// The bubblewrap sandbox a thumbnailer runs in: no network and no other
// namespaces shared, the system's programs and libraries read-only, a
// private /tmp, the input file read-only and the output folder writable at
// their own paths, a clean environment, and a sandbox that dies with its
// supervisor.
#pragma once

#include <string>
#include <vector>

class CThumbnailerSandbox {
 public:
  // The bubblewrap program when it can set up the sandbox here, empty
  // otherwise (it is not installed, or the container forbids the namespaces
  // it needs). Probed once per process by running the sandbox on
  // /bin/true; a failed probe is logged once.
  static const std::string& Bubblewrap();

  // The command line that runs argv (its program given by absolute path)
  // in the sandbox.
  static std::vector<std::string> Wrap(const std::string& strBubblewrap, const std::vector<std::string>& argv,
                                       const std::string& strInputPath, const std::string& strFolder);
};
