// kvthumb's exit statuses, the same for every command, so that a script can
// tell a bad file from a broken setup.
#pragma once

enum KVThumbExitStatus : int {
  kExitSuccess = 0,      // everything asked for was done
  kExitItemFailed = 1,   // some file (or URI) failed
  kExitUsage = 2,        // the command line was not understood
  kExitEnvironment = 3,  // the setup failed: no component, a store folder that takes no files, no space left
};
