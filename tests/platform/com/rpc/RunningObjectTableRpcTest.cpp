// The running object table across the user's processes: a registration in
// one process is found by the others (as a proxy that fetches each
// interface it is asked for) until it is revoked or its process ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "RpcTestSupport.h"
#include "TestCalls.h"
#include "platform/com/Bstr.h"
#include "platform/com/Com.h"
#include "platform/com/ObjectRoot.h"
#include "platform/com/WinError.h"

namespace {

constexpr const wchar_t* kName = L"Rot.Rpc.Test";

// An object whose Echo answers; its process keeps it for its whole life.
class CEcho final : public ITestCalls {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return QueryInterfaceFor<ITestCalls>(this, riid, ppv); }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Echo(BSTR bstrIn, LONG lIn, VARIANT_BOOL, TESTSIZE, BSTR* pbstrOut, LONG* plOut, TESTSOURCE*) override {
    *pbstrOut = SysAllocString(bstrIn);
    *plOut = lIn + 1;
    return S_OK;
  }
  HRESULT Reverse(IStream*, IStream**) override { return E_NOTIMPL; }
  HRESULT Fail(BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT Block() override { return E_NOTIMPL; }
  HRESULT Die() override { return E_NOTIMPL; }
};

CComPtr<IMoniker> Moniker() {
  CComPtr<IMoniker> moniker;
  EXPECT_EQ(CreateFileMoniker(kName, &moniker), S_OK);
  return moniker;
}

CComPtr<IRunningObjectTable> Table() {
  CComPtr<IRunningObjectTable> table;
  EXPECT_EQ(GetRunningObjectTable(0, &table), S_OK);
  return table;
}

// A process that registers a CEcho under kName, then on command 'r'
// revokes it (reporting the result) and on 'x' exits without revoking.
class CRegisteringProcess {
 public:
  CRegisteringProcess()
      : m_child([](int reportFd, int commandFd) {
          static CEcho s_echo;
          DWORD dwRegister = 0;
          const HRESULT hr = Table()->Register(0, &s_echo, Moniker(), &dwRegister);
          RpcTest::WriteFull(reportFd, &hr, sizeof(hr));
          char c = 0;
          while (::read(commandFd, &c, 1) == 1 && c != 'x') {
            const HRESULT hrRevoke = Table()->Revoke(dwRegister);
            RpcTest::WriteFull(reportFd, &hrRevoke, sizeof(hrRevoke));
          }
        }) {
    if (!m_child.Read(&m_hrRegister)) m_hrRegister = E_UNEXPECTED;
  }

  HRESULT RegisterResult() const { return m_hrRegister; }
  HRESULT Revoke() const {
    HRESULT hr = E_UNEXPECTED;
    return m_child.Send('r') && m_child.Read(&hr) ? hr : E_UNEXPECTED;
  }
  // Ends the process: by its own exit without revoking (0), or by a signal.
  void End(int signal) {
    if (signal == 0) m_child.Send('x');
    m_child.Kill(signal);
  }

 private:
  RpcTest::CChildProcess m_child;
  HRESULT m_hrRegister = E_UNEXPECTED;
};

class RunningObjectTableRpcTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(RpcTest::LoadProxyStubModule()); }

  RpcTest::CRuntimeDir m_runtime;
};

TEST_F(RunningObjectTableRpcTest, RegistrationIsFoundUntilRevokedOrItsProcessEnds) {
  enum class EEnd { kRevoke, kExit, kKill };
  for (const EEnd end : {EEnd::kRevoke, EEnd::kExit, EEnd::kKill}) {
    SCOPED_TRACE(static_cast<int>(end));
    CRegisteringProcess process;
    ASSERT_EQ(process.RegisterResult(), S_OK);
    EXPECT_EQ(Table()->IsRunning(Moniker()), S_OK);
    CComPtr<IUnknown> object;
    ASSERT_EQ(Table()->GetObject(Moniker(), &object), S_OK);
    // The object as a whole: each interface is fetched from its process.
    CComPtr<ITestCalls> calls;
    ASSERT_EQ(object.QueryInterface(&calls), S_OK);
    BSTR bstr = nullptr;
    LONG l = 0;
    TESTSOURCE e = TESTSOURCE_NONE;
    BSTR in = SysAllocString(L"ping");
    EXPECT_EQ(calls->Echo(in, 41, VARIANT_FALSE, TESTSIZE_SMALL, &bstr, &l, &e), S_OK);
    SysFreeString(in);
    EXPECT_STREQ(bstr, L"ping");
    EXPECT_EQ(l, 42);
    SysFreeString(bstr);
    CComPtr<IStream> none;
    EXPECT_EQ(object.QueryInterface(&none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    calls.Release();
    object.Release();

    if (end == EEnd::kRevoke) EXPECT_EQ(process.Revoke(), S_OK);
    else process.End(end == EEnd::kKill ? SIGKILL : 0);
    EXPECT_EQ(Table()->IsRunning(Moniker()), S_FALSE);
    IUnknown* pNone = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(Table()->GetObject(Moniker(), &pNone), MK_E_UNAVAILABLE);
    EXPECT_EQ(pNone, nullptr);
  }
}

TEST_F(RunningObjectTableRpcTest, NameHeldByAnotherProcessIsReportedAndStaysLocal) {
  CRegisteringProcess process;
  ASSERT_EQ(process.RegisterResult(), S_OK);
  CEcho echo;
  DWORD dwRegister = 0;
  EXPECT_EQ(RpcTest::RunInChild([&] {
              // A second process's registration holds in that process only.
              CComPtr<IRunningObjectTable> table = Table();
              const HRESULT hr = table->Register(0, &echo, Moniker(), &dwRegister);
              CComPtr<IUnknown> found;
              if (FAILED(table->GetObject(Moniker(), &found)) || found.Get() != &echo) return E_FAIL;
              return hr;
            }),
            MK_S_MONIKERALREADYREGISTERED);
}

TEST_F(RunningObjectTableRpcTest, WithoutRuntimeFolderRegistrationIsLocal) {
  ::unsetenv("XDG_RUNTIME_DIR");
  CEcho echo;
  DWORD dwRegister = 0;
  ASSERT_EQ(Table()->Register(0, &echo, Moniker(), &dwRegister), S_OK);
  CComPtr<IUnknown> found;
  EXPECT_EQ(Table()->GetObject(Moniker(), &found), S_OK);
  EXPECT_EQ(found.Get(), static_cast<IUnknown*>(&echo));
  found.Release();
  EXPECT_EQ(Table()->Revoke(dwRegister), S_OK);
  EXPECT_EQ(Table()->IsRunning(Moniker()), S_FALSE);
}

}  // namespace
