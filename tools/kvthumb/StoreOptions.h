// The options of kvthumb's store commands (get, state, load, save, delete and
// batch) and how one command's words are read into them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "IKVThumbnailIconStore.h"

struct SStoreOptions {
  std::vector<std::string> positional;
  KVTHUMBNAIL_SIZE eSize = KVTHUMBNAIL_SIZE_LARGE;
  std::string app;
  bool bNoExtract = false;
  std::string output;
  unsigned uJobs = 0;  // 0: one per core
  bool bUseShell = false;
  bool bQuiet = false;         // batch: the summary only
  bool bEachFile = false;      // batch: a line per file as it is done
  std::string failedFile;      // batch: where the failed files are listed
  bool bJson = false;          // one JSON object per file on stdout
};

// Which options a command takes.
enum StoreOption : unsigned {
  OptionSize = 1,
  OptionApp = 2,
  OptionNoExtract = 4,
  OptionOutput = 8,
  OptionJobs = 16,
  OptionUseShell = 32,
  OptionQuiet = 64,
  OptionEachFile = 128,
  OptionFailedFile = 256,
  OptionJson = 512,
  OptionsOfBatchOutput = OptionQuiet | OptionEachFile | OptionFailedFile | OptionJson,
};

// The name of the store's folder for a size ("large"); null for no size the
// store knows.
const char* StoreSizeName(KVTHUMBNAIL_SIZE eSize);

// Reads a command's words: the options named in uAllowed (StoreOption bits),
// and from nMinPositional to nMaxPositional arguments into o.positional. The
// exit status when the command ends here (0 after its help, kExitUsage after
// printing what is wrong), else nothing.
std::optional<int> ParseStoreArgs(const char* pszCommand, const std::vector<std::string>& args, unsigned uAllowed,
                                  std::size_t nMinPositional, std::size_t nMaxPositional, SStoreOptions& o);
