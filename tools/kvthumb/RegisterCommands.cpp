// kvthumb register and unregister: the component's own DllRegisterServer and
// DllUnregisterServer, run against the user's registry file or, with
// --system, the machine's. register --server names this tool's serve as the
// LocalServer32 of the store and the extractor as well; unregistering the
// component removes their class keys with it.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "IKVThumbnailIconExtractor.h"
#include "IKVThumbnailIconStore.h"
#include "KVThumbCommand.h"
#include "KVThumbParser.h"
#include "ToolSupport.h"
#include "platform/com/DllEntry.h"
#include "platform/com/Guid.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFile.h"
#include "platform/system/DemandLoadedModule.h"
#include "platform/system/ProcessInfo.h"

namespace {

using PFNREGISTER = HRESULT (*)();

// UpdateLocalServer walks this array, so every class listed here gets the same serve command as
// its LocalServer32, and loses it on unregister.
constexpr const CLSID* kServedClasses[] = {&CLSID_KVThumbnailIconStore, &CLSID_KVThumbnailIconExtractor};

// Writes (or removes) "TOOL" serve as the LocalServer32 of the served
// classes; the registry file's result.
LONG UpdateLocalServer(const CRegistryFile& file, bool bRegister) {
  // The path is quoted so that a path with spaces stays one program name: /opt/my tools/kvthumb
  // gives "/opt/my tools/kvthumb" serve.
  const std::wstring command = L"\"" + Utf8ToWide(GetHostExecutablePath()) + L"\" serve";
  // On unregister pbChanged is set only when DeleteTree removed a key, so a file without these
  // keys is reported as unchanged.
  return file.Update([&](CRegDocument& doc, bool* pbChanged) -> LONG {
    for (const CLSID* pclsid : kServedClasses) {
      const std::wstring key = L"HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(*pclsid) + L"\\LocalServer32";
      if (bRegister) {
        // The empty value name is the key's default value, which holds the command line.
        doc.SetValue(key, L"", RegValue{REG_SZ, command, 0});
        *pbChanged = true;
      } else if (doc.DeleteTree(key, false)) {
        *pbChanged = true;
      }
    }
    return ERROR_SUCCESS;
  });
}

// Shared by register and unregister. It parses the flags, points KV_REGISTRY at the chosen file,
// loads the component and calls its export, and then, with --server, updates LocalServer32 in that
// same file. It returns the parser's exit code, 1 on any failure, or 0.
int RunExport(const char* command, const char* exportName, const std::vector<std::string>& args) {
  bool bSystem = false;
  bool bServer = false;
  CKVThumbParser parser(command);
  parser.Flag("--system", bSystem);
  parser.Flag("--server", bServer);
  if (const std::optional<int> exit = parser.Parse(args)) return *exit;
  if (!parser.Arguments().empty()) return parser.Fail("too many arguments");
  // The component writes the file that KV_REGISTRY names.
  const CRegistryFile file = bSystem ? CRegistryFile::System() : CRegistryFile::FromEnvironment();
  // The last argument, 1, overwrites any KV_REGISTRY the user had set, so --system takes effect
  // even when the environment names another file.
  setenv("KV_REGISTRY", file.Path().c_str(), 1);

  const std::string folder = ComponentFolder();
  if (folder.empty()) {
    PrintRefusal(command, "libKVThumbnailIconsGen.so is neither beside the tool nor in its component folder");
    return 1;
  }
  CDemandLoadedModule component(folder, "libKVThumbnailIconsGen.so");
  // A null result covers both a library that does not load and one that lacks the export, so the
  // message below names both cases.
  auto pfn = reinterpret_cast<PFNREGISTER>(component.Symbol(exportName));
  const std::string library = folder + "libKVThumbnailIconsGen.so";
  if (!pfn) {
    PrintRefusal(command, library + " does not load or has no " + exportName);
    return 1;
  }
  // Any command other than "register" counts as unregistering, so with --server the LocalServer32
  // keys are deleted rather than written.
  const bool bRegister = std::string(command) == "register";
  HRESULT hr = pfn();
  // LocalServer32 is touched only after the export succeeded. HRESULT_FROM_WIN32 maps
  // ERROR_SUCCESS to S_OK, so a clean update still counts as success.
  if (SUCCEEDED(hr) && bServer) hr = HRESULT_FROM_WIN32(UpdateLocalServer(file, bRegister));
  if (FAILED(hr)) {
    PrintFailure(command, hr, file.Path().string());
    return 1;
  }
  // The past tense is built from the command name, so "register" prints "registered" and
  // "unregister" prints "unregistered".
  std::printf("%s: %sed in %s\n", library.c_str(), command, file.Path().c_str());
  if (bServer) std::printf("%s serve: %sed as the local server in %s\n", GetHostExecutablePath().c_str(), command,
                           file.Path().c_str());
  return 0;
}

int RunRegister(const std::vector<std::string>& args) { return RunExport("register", "DllRegisterServer", args); }
int RunUnregister(const std::vector<std::string>& args) {
  return RunExport("unregister", "DllUnregisterServer", args);
}

const KVThumbCommandRegistration kRegister({
    "register",
    "register [--system] [--server]",
    "writes the component's classes into the user's registry file (KV_REGISTRY), or the machine's; --server also "
    "names this tool's serve as the local server (LocalServer32) of the store and the extractor",
    RunRegister,
});

const KVThumbCommandRegistration kUnregister({
    "unregister",
    "unregister [--system] [--server]",
    "removes the component's classes, their local server with them, from the user's registry file, or the machine's",
    RunUnregister,
});

}  // namespace
