// kvthumb serve: the user's local server of the thumbnail store and the
// extractor. Clients that create either class with CLSCTX_LOCAL_SERVER (kvthumb
// get --server, say) share the objects made here: one store with one size
// limit and one lock on each cache file for all of the user's programs.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ExitStatus.h"
#include "IKVThumbnailIconExtractor.h"
#include "IKVThumbnailIconStore.h"
#include "KVThumbCommand.h"
#include "KVThumbParser.h"
#include "StoreOptions.h"
#include "ToolSupport.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ObjectRoot.h"
#include "platform/com/rpc/RpcEndpoint.h"

namespace {

using Clock = std::chrono::steady_clock;

// The class object registered for clients: it holds no class object of the
// component, but asks the component for one at each creation, so that the
// component's DllCanUnloadNow tells whether any client still holds an
// object. LockServer keeps the server from going idle.
class CServedClass final : public IClassFactory {
 public:
  explicit CServedClass(const CLSID& clsid) : m_clsid(clsid) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return QueryInterfaceFor<IClassFactory>(this, riid, ppv); }
  // Lives as long as the command.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
    CComPtr<IClassFactory> factory;
    const HRESULT hr =
        CoGetClassObject(m_clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(pUnkOuter, riid, ppv);
  }
  HRESULT LockServer(BOOL fLock) override {
    s_cLocks += fLock ? 1 : -1;
    return S_OK;
  }

  static bool IsLocked() { return s_cLocks.load() > 0; }

 private:
  const CLSID m_clsid;
  static inline std::atomic<long> s_cLocks{0};
};

// The registrations of the served classes, revoked when it goes.
class CRegistrations {
 public:
  ~CRegistrations() {
    for (DWORD dwCookie : m_cookies) CoRevokeClassObject(dwCookie);
  }
  HRESULT Register(REFCLSID rclsid, IClassFactory* pFactory) {
    DWORD dwCookie = 0;
    const HRESULT hr = CoRegisterClassObject(rclsid, pFactory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &dwCookie);
    if (SUCCEEDED(hr)) m_cookies.push_back(dwCookie);
    return hr;
  }

 private:
  std::vector<DWORD> m_cookies;
};

std::string TakeIdle(const std::string& strValue, long long& llSeconds) {
  if (!ParseLong(strValue, llSeconds) || llSeconds < 1 || llSeconds > 86400) {
    return "idle must be a number of seconds from 1 to 86400";
  }
  return {};
}

// Waits for SIGTERM or SIGINT; with an idle limit, returns as well once no
// client has held an object (and no lock) for that many seconds.
void WaitForTheEnd(const sigset_t& signals, long long llIdleSeconds, LPFNCANUNLOADNOW pfnCanUnloadNow) {
  const timespec tick{0, 200 * 1000 * 1000};
  auto idleSince = Clock::now();
  for (;;) {
    if (::sigtimedwait(&signals, nullptr, &tick) > 0) return;
    if (llIdleSeconds == 0 || !pfnCanUnloadNow) continue;
    const bool bIdle = pfnCanUnloadNow() == S_OK && !CServedClass::IsLocked();
    const auto now = Clock::now();
    if (!bIdle) idleSince = now;
    if (now - idleSince >= std::chrono::seconds(llIdleSeconds)) return;
  }
}

int RunServe(const std::vector<std::string>& args) {
  long long llIdleSeconds = 0;
  CKVThumbParser parser("serve");
  parser.Value("--idle", [&llIdleSeconds](const std::string& v) { return TakeIdle(v, llIdleSeconds); });
  if (const std::optional<int> exit = parser.Parse(args)) return *exit;
  if (!parser.Arguments().empty()) return parser.Fail("too many arguments");

  // The signals that end the server are taken by sigtimedwait only: blocked
  // before any thread starts, so every thread inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  CComApartment apartment;
  LPFNCANUNLOADNOW pfnCanUnloadNow = nullptr;
  HRESULT hr = LoadComponentProxyStubs(&pfnCanUnloadNow);
  if (FAILED(hr)) {
    PrintRefusal("serve", "libKVThumbnailIconsGen.so is neither beside the tool nor in its component folder");
    return kExitEnvironment;
  }
  static CServedClass s_store(CLSID_KVThumbnailIconStore);
  static CServedClass s_extractor(CLSID_KVThumbnailIconExtractor);
  CRegistrations registrations;
  hr = registrations.Register(CLSID_KVThumbnailIconStore, &s_store);
  if (SUCCEEDED(hr)) hr = registrations.Register(CLSID_KVThumbnailIconExtractor, &s_extractor);
  if (hr == CO_E_OBJISREG) {
    PrintRefusal("serve", "another kvthumb serve already serves this user");
    return kExitEnvironment;
  }
  if (FAILED(hr)) {
    PrintFailure("serve", hr, "XDG_RUNTIME_DIR must name a folder of the user's own");
    return kExitEnvironment;
  }
  std::string strFolder;
  RpcEndpoint::SocketFolder(&strFolder);
  std::printf("kvthumb serve: serving the thumbnail store and extractor for user %u in %s (pid %d)\n",
              static_cast<unsigned>(::geteuid()), strFolder.c_str(), static_cast<int>(::getpid()));
  std::fflush(stdout);
  WaitForTheEnd(signals, llIdleSeconds, pfnCanUnloadNow);
  return kExitSuccess;
}

const KVThumbCommandRegistration kServe({
    "serve",
    "serve [--idle SECONDS]",
    "serves the thumbnail store and extractor to the user's programs (get --server, batch --server, any client "
    "asking for a local server) until SIGTERM or SIGINT, or with --idle once no client has held an object for that "
    "long; exits 3 when another serve already serves the user",
    RunServe,
});

}  // namespace
