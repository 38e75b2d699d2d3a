// kvthumb register and unregister: the component's own DllRegisterServer and
// DllUnregisterServer, run against the user's registry file or, with
// --system, the machine's.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "KVThumbCommand.h"
#include "KVThumbParser.h"
#include "ToolSupport.h"
#include "platform/com/DllEntry.h"
#include "platform/registry/RegistryFile.h"
#include "platform/system/DemandLoadedModule.h"

namespace {

using PFNREGISTER = HRESULT (*)();

int RunExport(const char* command, const char* exportName, const std::vector<std::string>& args) {
  bool bSystem = false;
  CKVThumbParser parser(command);
  parser.Flag("--system", bSystem);
  if (const std::optional<int> exit = parser.Parse(args)) return *exit;
  if (!parser.Arguments().empty()) return parser.Fail("too many arguments");
  // The component writes the file that KV_REGISTRY names.
  const CRegistryFile file = bSystem ? CRegistryFile::System() : CRegistryFile::FromEnvironment();
  setenv("KV_REGISTRY", file.Path().c_str(), 1);

  const std::string folder = ComponentFolder();
  if (folder.empty()) {
    PrintRefusal(command, "libKVThumbnailIconsGen.so is neither beside the tool nor in its component folder");
    return 1;
  }
  CDemandLoadedModule component(folder, "libKVThumbnailIconsGen.so");
  auto pfn = reinterpret_cast<PFNREGISTER>(component.Symbol(exportName));
  const std::string library = folder + "libKVThumbnailIconsGen.so";
  if (!pfn) {
    PrintRefusal(command, library + " does not load or has no " + exportName);
    return 1;
  }
  const HRESULT hr = pfn();
  if (FAILED(hr)) {
    PrintFailure(command, hr, file.Path().string());
    return 1;
  }
  std::printf("%s: %sed in %s\n", library.c_str(), command, file.Path().c_str());
  return 0;
}

int RunRegister(const std::vector<std::string>& args) { return RunExport("register", "DllRegisterServer", args); }
int RunUnregister(const std::vector<std::string>& args) {
  return RunExport("unregister", "DllUnregisterServer", args);
}

const KVThumbCommandRegistration kRegister({
    "register",
    "register [--system]",
    "writes the component's classes into the user's registry file (KV_REGISTRY), or the machine's",
    RunRegister,
});

const KVThumbCommandRegistration kUnregister({
    "unregister",
    "unregister [--system]",
    "removes the component's classes from the user's registry file, or the machine's",
    RunUnregister,
});

}  // namespace
