// The proxy/stub class of ITestCalls: its method table and proxy, served by
// the module's DllGetClassObject as a component's would be.
#include <atomic>

#include "TestCalls.h"
#include "platform/com/DllEntry.h"
#include "platform/com/ObjectRoot.h"
#include "platform/com/rpc/RpcProxy.h"
#include "platform/com/rpc/RpcProxyStub.h"

namespace {

using enum ERpcType;
// Echo's parameters in declaration order, each a wire type and a direction; they follow
// ITestCalls::Echo's signature, e.g. TESTSIZE is based on SHORT, so kEnum16, and TESTSOURCE on
// LONG, so kEnum32.
constexpr SRpcParam kEchoParams[] = {
    {kBstr, ERpcDirection::kIn},          {kLong, ERpcDirection::kIn},  {kVariantBool, ERpcDirection::kIn},
    {kEnum16, ERpcDirection::kIn},        {kBstr, ERpcDirection::kOut}, {kLong, ERpcDirection::kOut},
    {kEnum32, ERpcDirection::kOut},
};
constexpr SRpcParam kReverseParams[] = {{kStream, ERpcDirection::kIn}, {kStream, ERpcDirection::kOut}};
constexpr SRpcParam kFailParams[] = {{kBstr, ERpcDirection::kOut}, {kLong, ERpcDirection::kOut}};

// The methods in ITestCalls's declaration order; Block and Die take no parameters, so their
// description pointer is null and their count 0.
const SRpcMethod kMethods[] = {
    RpcMethod("Echo", kEchoParams, RpcInvoke<&ITestCalls::Echo>),
    RpcMethod("Reverse", kReverseParams, RpcInvoke<&ITestCalls::Reverse>),
    RpcMethod("Fail", kFailParams, RpcInvoke<&ITestCalls::Fail>),
    SRpcMethod{"Block", nullptr, 0, RpcInvoke<&ITestCalls::Block>},
    SRpcMethod{"Die", nullptr, 0, RpcInvoke<&ITestCalls::Die>},
};
const SRpcInterface kTestCalls{&IID_ITestCalls, kMethods, std::size(kMethods)};

class CTestCallsProxy final : public CRpcProxy<ITestCalls> {
 public:
  using CRpcProxy::CRpcProxy;
  HRESULT Echo(BSTR bstrIn, LONG lIn, VARIANT_BOOL bFlag, TESTSIZE eSize, BSTR* pbstrOut, LONG* plOut,
               TESTSOURCE* peOut) override {
    // Call numbers are vtable slots: QueryInterface, AddRef and Release take 0 to 2, so Echo is 3
    // and Die is 7, matching the order of kMethods.
    return Call(3, bstrIn, lIn, bFlag, eSize, pbstrOut, plOut, peOut);
  }
  HRESULT Reverse(IStream* pIn, IStream** ppOut) override { return Call(4, pIn, ppOut); }
  HRESULT Fail(BSTR* pbstrOut, LONG* plOut) override { return Call(5, pbstrOut, plOut); }
  HRESULT Block() override { return Call(6); }
  HRESULT Die() override { return Call(7); }
};

const SRpcProxyStubEntry kEntries[] = {{&kTestCalls, RpcCreateProxy<CTestCallsProxy>}};
// The counter handed to every CreateProxy and CreateStub call; DllCanUnloadNow gives S_OK only
// while it reads zero.
std::atomic<ULONG> g_cLive{0};

class CTestCallsPSFactory final : public IPSFactoryBuffer {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return QueryInterfaceFor<IPSFactoryBuffer>(this, riid, ppv); }
  // Fixed counts that never delete: the factory is a single object at namespace scope and lives as
  // long as the module.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateProxy(IUnknown* pUnkOuter, REFIID riid, IRpcProxyBuffer** ppProxy, void** ppv) override {
    return RpcProxyStub::CreateProxy(kEntries, std::size(kEntries), &g_cLive, pUnkOuter, riid, ppProxy, ppv);
  }
  HRESULT CreateStub(REFIID riid, IUnknown* pUnkServer, IRpcStubBuffer** ppStub) override {
    return RpcProxyStub::CreateStub(kEntries, std::size(kEntries), &g_cLive, riid, pUnkServer, ppStub);
  }
};

CTestCallsPSFactory g_factory;

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Only CLSID_TestCallsPS is served; for it, QueryInterface decides whether riid is one the
  // factory hands out.
  if (rclsid != CLSID_TestCallsPS) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(riid, ppv);
}

extern "C" HRESULT DllCanUnloadNow() { return g_cLive.load() == 0 ? S_OK : S_FALSE; }
