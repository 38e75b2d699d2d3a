/*
 * Turns a store command's words into SStoreOptions and creates the component objects those
 * commands call. ParseStoreArgs builds a CKVThumbParser and lets AddOptions register only the
 * options whose StoreOption bits the command allows, then checks how many positional words are
 * left. CreateStoreCommandObject reads bServer and either creates the object in-process or, after
 * LoadComponentProxyStubs has registered the proxy/stub class, asks the local server for a proxy.
 */
#include "StoreOptions.h"

#include "IKVThumbnailIconExtractor.h"
#include "KVProxyStubFactory.h"
#include "KVThumbParser.h"
#include "ToolSupport.h"
#include "platform/com/rpc/Marshal.h"
#include "platform/system/DemandLoadedModule.h"

namespace {

// The store's sizes by the names of their folders.
constexpr struct {
  const char* pszName;
  KVTHUMBNAIL_SIZE eSize;
} kSizes[] = {
    {"small", KVTHUMBNAIL_SIZE_SMALL}, {"normal", KVTHUMBNAIL_SIZE_NORMAL}, {"large", KVTHUMBNAIL_SIZE_LARGE}};

// Returns an empty string on success, else the message the parser prints; for a name matching no
// row, such as "huge", eSize is left untouched.
std::string TakeSize(const std::string& strName, KVTHUMBNAIL_SIZE& eSize) {
  for (const auto& size : kSizes) {
    if (strName == size.pszName) {
      eSize = size.eSize;
      return {};
    }
  }
  return "size must be small, normal or large";
}

std::string TakeJobs(const std::string& strValue, unsigned& uJobs) {
  long long llJobs = 0;
  // ParseLong also takes 0x numbers, so "0x10" gives 16 jobs; 0, which the options read as one job
  // per core, is reached only by leaving --jobs out.
  if (!ParseLong(strValue, llJobs) || llJobs < 1 || llJobs > 256) return "jobs must be a number from 1 to 256";
  uJobs = static_cast<unsigned>(llJobs);
  return {};
}

// The options that only switch something on, and those whose value is kept
// as it is.
constexpr struct {
  StoreOption eOption;
  const char* pszName;
  bool SStoreOptions::*pbSet;
} kFlags[] = {{OptionNoExtract, "--no-extract", &SStoreOptions::bNoExtract},
              {OptionUseShell, "--use-shell", &SStoreOptions::bUseShell},
              {OptionQuiet, "-q", &SStoreOptions::bQuiet},
              {OptionEachFile, "-v", &SStoreOptions::bEachFile},
              {OptionJson, "--json", &SStoreOptions::bJson},
              {OptionServer, "--server", &SStoreOptions::bServer}};
constexpr struct {
  StoreOption eOption;
  const char* pszName;
  std::string SStoreOptions::*pValue;
} kTexts[] = {{OptionApp, "--app", &SStoreOptions::app},
              {OptionOutput, "-o", &SStoreOptions::output},
              {OptionFailedFile, "--failed", &SStoreOptions::failedFile}};

// Each table row binds an option name to a field of o through a member pointer, so o must outlive
// the parse; options whose bit is absent from uAllowed are never registered.
void AddOptions(CKVThumbParser& parser, unsigned uAllowed, SStoreOptions& o) {
  for (const auto& flag : kFlags) {
    if (uAllowed & flag.eOption) parser.Flag(flag.pszName, o.*flag.pbSet);
  }
  for (const auto& text : kTexts) {
    if (uAllowed & text.eOption) parser.Value(text.pszName, o.*text.pValue);
  }
  if (uAllowed & OptionSize) parser.Value("--size", [&o](const std::string& v) { return TakeSize(v, o.eSize); });
  if (uAllowed & OptionJobs) parser.Value("--jobs", [&o](const std::string& v) { return TakeJobs(v, o.uJobs); });
  if ((uAllowed & OptionQuiet) && (uAllowed & OptionEachFile)) parser.Exclusive("-q", "-v");
}

}  // namespace

const char* StoreSizeName(KVTHUMBNAIL_SIZE eSize) {
  for (const auto& size : kSizes) {
    if (size.eSize == eSize) return size.pszName;
  }
  return nullptr;
}

std::optional<int> ParseStoreArgs(const char* pszCommand, const std::vector<std::string>& args, unsigned uAllowed,
                                  std::size_t nMinPositional, std::size_t nMaxPositional, SStoreOptions& o) {
  CKVThumbParser parser(pszCommand);
  AddOptions(parser, uAllowed, o);
  // A result from Parse, as after help or a bad option, ends the command before the positional
  // count is checked.
  if (const std::optional<int> exit = parser.Parse(args)) return exit;
  o.positional = parser.Arguments();
  if (o.positional.size() < nMinPositional) return parser.Fail("missing argument");
  if (o.positional.size() > nMaxPositional) return parser.Fail("too many arguments");
  return std::nullopt;
}

HRESULT LoadComponentProxyStubs(LPFNCANUNLOADNOW* ppfnCanUnloadNow) {
  static CDemandLoadedModule s_component(ComponentFolder(), "libKVThumbnailIconsGen.so");
  // The static module is constructed once per process; a component without DllGetClassObject
  // yields REGDB_E_CLASSNOTREG before any interface is registered.
  if (!s_component.Symbol("DllGetClassObject")) return REGDB_E_CLASSNOTREG;
  // All three interface IDs, the old extractor one included, are mapped to the component's
  // proxy/stub class; the first failure stops the loop and is returned.
  for (const IID* piid : {&IID_IKVThumbnailIconStore, &IID_IKVThumbnailIconExtractor, &IID_IKVThumbnailIconExtractor_old}) {
    const HRESULT hr = CoRegisterPSClsid(*piid, CLSID_KVThumbnailIconsGenPS);
    if (FAILED(hr)) return hr;
  }
  if (ppfnCanUnloadNow) *ppfnCanUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(s_component.Symbol("DllCanUnloadNow"));
  return S_OK;
}

HRESULT CreateStoreCommandObject(const SStoreOptions& o, REFCLSID rclsid, REFIID riid, void** ppv) {
  // With --server the object lives in another process, so the proxy/stubs must be registered
  // before CoCreateInstance with CLSCTX_LOCAL_SERVER.
  if (!o.bServer) return CreateComponentObject(rclsid, riid, ppv);
  const HRESULT hr = LoadComponentProxyStubs();
  if (FAILED(hr)) return hr;
  return CoCreateInstance(rclsid, nullptr, CLSCTX_LOCAL_SERVER, riid, ppv);
}
