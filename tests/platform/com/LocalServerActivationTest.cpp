// Local servers: a process registers a class object for the user's other
// processes, which create objects in it through CoCreateInstance with
// CLSCTX_LOCAL_SERVER; a class that does not run is started from its
// LocalServer32 command line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/com/ComApi.h"
#include "platform/com/LocalServerActivation.h"
#include "platform/com/ObjectRoot.h"
#include "platform/com/WinError.h"
#include "platform/com/rpc/RpcTestSupport.h"

namespace {

namespace fs = std::filesystem;
using RpcTest::RunInChild;

// {3E7C1A52-9D04-4B6F-8E21-5A0C7D9B1F30}
constexpr CLSID CLSID_TestLocal{0x3e7c1a52, 0x9d04, 0x4b6f, {0x8e, 0x21, 0x5a, 0x0c, 0x7d, 0x9b, 0x1f, 0x30}};

std::atomic<LONG> g_cLive{0};

// Echo answers how many of the server's objects are alive in *plOut, so a
// client can see whether the server let go of another client's objects.
class CLiveCalls final : public ITestCalls {
 public:
  CLiveCalls() { ++g_cLive; }
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return QueryInterfaceFor<ITestCalls>(this, riid, ppv); }
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override {
    const ULONG n = --m_cRef;
    if (n == 0) delete this;
    return n;
  }
  HRESULT Echo(BSTR, LONG lIn, VARIANT_BOOL, TESTSIZE, BSTR* pbstrOut, LONG* plOut, TESTSOURCE* peOut) override {
    if (pbstrOut) *pbstrOut = nullptr;
    if (peOut) *peOut = TESTSOURCE_NONE;
    if (plOut) *plOut = lIn == 0 ? g_cLive.load() : lIn;
    return S_OK;
  }
  HRESULT Reverse(IStream*, IStream**) override { return E_NOTIMPL; }
  HRESULT Fail(BSTR*, LONG*) override { return E_FAIL; }
  // Holds the call (and so the object) a while, then returns.
  HRESULT Block() override {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return S_OK;
  }
  HRESULT Die() override { ::_exit(3); }

 private:
  ~CLiveCalls() { --g_cLive; }
  std::atomic<ULONG> m_cRef{1};
};

class CLiveCallsFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return QueryInterfaceFor<IClassFactory>(this, riid, ppv); }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    CLiveCalls* pCalls = new CLiveCalls();
    const HRESULT hr = pCalls->QueryInterface(riid, ppv);
    pCalls->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// A server that ends as its class object is asked for the first object, as
// an idle server ending just then would.
class CEndingFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return QueryInterfaceFor<IClassFactory>(this, riid, ppv); }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown*, REFIID, void**) override { ::_exit(0); }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// A forked process that registers the test class for the local server
// until the test ends it; Registered() gives CoRegisterClassObject's result.
class CLocalServer {
 public:
  explicit CLocalServer(bool bEndsOnCreate = false) {
    int result[2];
    if (::pipe(result) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(result[0]);
      static CLiveCallsFactory factory;
      static CEndingFactory ending;
      IClassFactory* pFactory = bEndsOnCreate ? static_cast<IClassFactory*>(&ending) : &factory;
      DWORD dwCookie = 0;
      const HRESULT hr = CoRegisterClassObject(CLSID_TestLocal, pFactory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                               &dwCookie);
      RpcTest::WriteFull(result[1], &hr, sizeof(hr));
      for (;;) ::pause();
    }
    ::close(result[1]);
    if (!RpcTest::ReadFull(result[0], &m_hrRegistered, sizeof(m_hrRegistered))) m_hrRegistered = E_UNEXPECTED;
    ::close(result[0]);
  }
  ~CLocalServer() { Kill(); }
  CLocalServer(const CLocalServer&) = delete;
  CLocalServer& operator=(const CLocalServer&) = delete;

  HRESULT Registered() const { return m_hrRegistered; }
  void Kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  HRESULT m_hrRegistered = E_UNEXPECTED;
};

HRESULT CreateLocal(CComPtr<ITestCalls>& calls) {
  return CoCreateInstance(CLSID_TestLocal, nullptr, CLSCTX_LOCAL_SERVER, &calls);
}

// The count of the server's live objects, as one of them reports it.
HRESULT LiveObjects(ITestCalls* pCalls, LONG* plLive) {
  return pCalls->Echo(nullptr, 0, VARIANT_FALSE, TESTSIZE_SMALL, nullptr, plLive, nullptr);
}

class LocalServer : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RpcTest::LoadProxyStubModule());
    setenv("KV_REGISTRY", (fs::path(m_runtime.Path()) / "user.reg").c_str(), 1);
    setenv("KV_SYSTEM_REGISTRY", (fs::path(m_runtime.Path()) / "machine.reg").c_str(), 1);
  }

  // Names command as the test class's LocalServer32 in the user's registry.
  void RegisterCommand(const std::string& command) const {
    std::ofstream(fs::path(m_runtime.Path()) / "user.reg")
        << "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\CLSID\\{3E7C1A52-9D04-4B6F-8E21-5A0C7D9B1F30}"
           "\\LocalServer32]\n@=\""
        << command << "\"\n\n";
  }

  RpcTest::CRuntimeDir m_runtime;
};

TEST_F(LocalServer, ClientsOfSeveralProcessesAndThreadsCallOneServer) {
  CLocalServer server;
  ASSERT_EQ(server.Registered(), S_OK);
  // A second server of the same user is refused while the first lives.
  CLocalServer second;
  EXPECT_EQ(second.Registered(), CO_E_OBJISREG);

  const auto client = [] {
    std::atomic<HRESULT> result{S_OK};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&result, t] {
        CComPtr<ITestCalls> calls;
        HRESULT hr = CreateLocal(calls);
        for (LONG i = 1; SUCCEEDED(hr) && i <= 50; ++i) {
          LONG lOut = 0;
          hr = calls->Echo(nullptr, i + t * 1000, VARIANT_FALSE, TESTSIZE_SMALL, nullptr, &lOut, nullptr);
          if (SUCCEEDED(hr) && lOut != i + t * 1000) hr = E_UNEXPECTED;
        }
        if (FAILED(hr)) result = hr;
      });
    }
    for (std::thread& thread : threads) thread.join();
    return result.load();
  };
  pid_t pids[2];
  int fds[2][2];
  for (int c = 0; c < 2; ++c) {
    ASSERT_EQ(::pipe(fds[c]), 0);
    pids[c] = ::fork();
    if (pids[c] == 0) {
      const HRESULT hr = client();
      RpcTest::WriteFull(fds[c][1], &hr, sizeof(hr));
      ::_exit(0);
    }
    ::close(fds[c][1]);
  }
  for (int c = 0; c < 2; ++c) {
    HRESULT hr = E_UNEXPECTED;
    EXPECT_TRUE(RpcTest::ReadFull(fds[c][0], &hr, sizeof(hr)));
    EXPECT_EQ(hr, S_OK) << "client " << c;
    ::close(fds[c][0]);
    ::waitpid(pids[c], nullptr, 0);
  }
}

TEST_F(LocalServer, ObjectsOfAClientThatDiesAreLetGo) {
  CLocalServer server;
  ASSERT_EQ(server.Registered(), S_OK);
  // A client that holds an object and dies in the middle of a call.
  EXPECT_NE(RunInChild([] {
              CComPtr<ITestCalls> calls;
              CComPtr<ITestCalls> more;
              if (FAILED(CreateLocal(calls)) || FAILED(CreateLocal(more))) return E_FAIL;
              ::alarm(1);  // SIGALRM ends the child while Block waits in the server
              return calls->Block();
            }),
            S_OK);
  // The server still serves, and lets the dead client's objects go: only
  // this client's own object remains.
  const HRESULT hr = RunInChild([] {
    CComPtr<ITestCalls> calls;
    HRESULT hrCall = CreateLocal(calls);
    LONG lLive = 0;
    for (int i = 0; SUCCEEDED(hrCall) && i < 500; ++i) {
      hrCall = LiveObjects(calls, &lLive);
      if (lLive == 1) return S_OK;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return FAILED(hrCall) ? hrCall : static_cast<HRESULT>(lLive);
  });
  EXPECT_EQ(hr, S_OK);
}

TEST_F(LocalServer, ServerKilledWhileClientsWaitGivesDisconnected) {
  CLocalServer server;
  ASSERT_EQ(server.Registered(), S_OK);
  CComPtr<ITestCalls> calls;
  ASSERT_EQ(CreateLocal(calls), S_OK);
  CComPtr<ITestCalls> waiting;
  ASSERT_EQ(CreateLocal(waiting), S_OK);
  // One client thread waits in a call while the server dies under it.
  HRESULT hrWaiting = S_OK;
  std::thread waiter([&] { hrWaiting = waiting->Block(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  server.Kill();
  waiter.join();
  EXPECT_EQ(hrWaiting, RPC_E_DISCONNECTED);
  LONG lLive = 0;
  EXPECT_EQ(LiveObjects(calls, &lLive), RPC_E_DISCONNECTED);
  waiting.Release();
  // Its directory entry goes with it: nothing runs, nothing is registered.
  calls.Release();
  EXPECT_EQ(CreateLocal(calls), REGDB_E_CLASSNOTREG);
}

TEST_F(LocalServer, PeerOfAnotherUserIsRefused) {
  CLocalServer server;
  ASSERT_EQ(server.Registered(), S_OK);
  EXPECT_EQ(RunInChild([] {
              if (!RpcTest::BecomeNobody()) return E_UNEXPECTED;
              CComPtr<ITestCalls> calls;
              return CreateLocal(calls);
            }),
            E_ACCESSDENIED);
}

TEST_F(LocalServer, ServerThatDoesNotStartOrNeverRegistersFails) {
  const struct {
    std::string command;
    HRESULT hr;
  } cases[] = {
      {"/bin/false", CO_E_SERVER_EXEC_FAILURE},                         // ends at once
      {m_runtime.Path() + "/missing-server", CO_E_SERVER_EXEC_FAILURE},  // nothing there
      {"false", CO_E_BAD_PATH},                                         // not an absolute path
      {"\\\"/bin/false", CO_E_SERVER_EXEC_FAILURE},                     // an open quote
      {"/bin/sleep 60", CO_E_SERVER_EXEC_FAILURE},                      // runs, never registers
  };
  for (const auto& c : cases) {
    RegisterCommand(c.command);
    CComPtr<ITestCalls> calls;
    EXPECT_EQ(CreateLocal(calls), c.hr) << c.command;
  }
  // The server that never registered was ended with its session.
  EXPECT_NE(std::system("pgrep -f -x '/bin/sleep 60' >/dev/null"), 0);
}

TEST_F(LocalServer, ServerEndingBeforeTheCreationIsStartedAnew) {
  // The registered server is this test program, running only the server
  // below.
  char exe[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
  RegisterCommand(std::string(exe) + " --gtest_filter=LocalServerProcess.DISABLED_Serve --gtest_also_run_disabled_tests");
  CLocalServer ending(true);
  ASSERT_EQ(ending.Registered(), S_OK);
  // The running server hands out its class object and ends on the creation:
  // the creation is asked for once more, and started from the registry.
  CComPtr<ITestCalls> calls;
  ASSERT_EQ(CreateLocal(calls), S_OK);
  LONG lLive = 0;
  EXPECT_EQ(LiveObjects(calls, &lLive), S_OK);
  EXPECT_EQ(lLive, 1);
  // The started server ends with its object's Die.
  EXPECT_EQ(calls->Die(), RPC_E_DISCONNECTED);
}

// Not a test of its own: the server that the test above starts through
// LocalServer32. It serves until one of its objects is told to die.
TEST(LocalServerProcess, DISABLED_Serve) {
  if (!RpcTest::LoadProxyStubModule()) ::_exit(4);
  static CLiveCallsFactory factory;
  DWORD dwCookie = 0;
  if (FAILED(CoRegisterClassObject(CLSID_TestLocal, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &dwCookie))) {
    ::_exit(5);
  }
  for (;;) ::pause();
}

// Last: it registers in the test process itself, whose object server then
// runs, so later forked servers could not start their own.
TEST_F(LocalServer, RevokedClassIsNoLongerFound) {
  static CLiveCallsFactory factory;
  DWORD dwCookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_TestLocal, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &dwCookie),
            S_OK);
  // The registering process gets its own class object, and so do others.
  CComPtr<IClassFactory> own;
  EXPECT_EQ(CoGetClassObject(CLSID_TestLocal, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&own)),
            S_OK);
  EXPECT_EQ(static_cast<IClassFactory*>(own), static_cast<IClassFactory*>(&factory));
  EXPECT_EQ(RunInChild([] {
              CComPtr<ITestCalls> calls;
              return CreateLocal(calls);
            }),
            S_OK);
  EXPECT_EQ(CoRevokeClassObject(dwCookie), S_OK);
  EXPECT_EQ(CoRevokeClassObject(dwCookie), E_INVALIDARG);
  EXPECT_EQ(RunInChild([] {
              CComPtr<ITestCalls> calls;
              return CreateLocal(calls);
            }),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoRegisterClassObject(CLSID_TestLocal, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &dwCookie),
            E_INVALIDARG);
}

TEST(LocalServerCommandLine, SplitsWordsWithoutAShell) {
  using LocalServerActivation::SplitCommandLine;
  const struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"/usr/bin/kvthumb serve", {"/usr/bin/kvthumb", "serve"}},
      {"  \"/opt/my tools/kvthumb\"   serve\t--idle 5 ", {"/opt/my tools/kvthumb", "serve", "--idle", "5"}},
      {"/bin/echo \"\" a\\\"b $HOME;ls", {"/bin/echo", "", "a\"b", "$HOME;ls"}},
      {"/bin/echo \"open", {}},
      {"   ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

}  // namespace
