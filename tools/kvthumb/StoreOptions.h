// The options of kvthumb's store commands (get, state, load, save, delete and
// batch) and how one command's words are read into them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "IKVThumbnailIconStore.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"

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
  bool bServer = false;        // the store's work is done in the user's local server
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
  OptionServer = 1024,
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

// Loads the component (from ComponentFolder()) for its proxy/stub class and
// names that class for the component's interfaces, so that this process can
// call the objects of a local server, or serve its own, without any registry
// entry. REGDB_E_CLASSNOTREG when the component cannot be loaded; on success
// *ppfnCanUnloadNow (when asked for) is the component's DllCanUnloadNow.
HRESULT LoadComponentProxyStubs(LPFNCANUNLOADNOW* ppfnCanUnloadNow = nullptr);

// One of the component's objects for a store command: in this process, or
// with --server a proxy of one in the user's local server (started through
// its LocalServer32 registration when none runs).
HRESULT CreateStoreCommandObject(const SStoreOptions& o, REFCLSID rclsid, REFIID riid, void** ppv);
template <class T>
HRESULT CreateStoreCommandObject(const SStoreOptions& o, REFCLSID rclsid, CComPtr<T>& p) {
  return CreateStoreCommandObject(o, rclsid, T::kIID, reinterpret_cast<void**>(&p));
}
