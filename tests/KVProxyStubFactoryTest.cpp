// The component's proxies and stubs: its three interfaces called from
// another process through the module's proxy/stub class, found as a client
// finds it (the module registered, its class named for each interface).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "IKVThumbnailIconExtractor.h"
#include "IKVThumbnailIconStore.h"
#include "KVProxyStubFactory.h"
#include "platform/com/Bstr.h"
#include "platform/com/ObjectRoot.h"
#include "platform/com/WinError.h"
#include "platform/com/rpc/RpcTestSupport.h"

namespace {

namespace fs = std::filesystem;
using PFNHRESULT = HRESULT (*)();

// Takes each wide character's low byte; for the ASCII texts used here, that equals their UTF-8
// bytes.
std::vector<std::uint8_t> Utf8Bytes(const std::wstring& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// A null BSTR shows as "(null)", so a null argument is visible in the answer; the length comes
// from SysStringLen.
std::wstring Text(BSTR bstr) { return bstr ? std::wstring(bstr, SysStringLen(bstr)) : L"(null)"; }

// A store that answers from its arguments: each out-parameter shows what
// arrived. SaveThumbnail keeps the stream's bytes for LoadThumbnail;
// ExtractAndLoadThumbnail fails after writing its stream.
class CFakeStore final : public IKVThumbnailIconStore {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return QueryInterfaceFor<IKVThumbnailIconStore>(this, riid, ppv);
  }
  // The counts are fixed: the fixture owns both fakes, and the proxy's releases must not free
  // them.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT GetThumbnailState(BSTR bstrOrginalUri, BSTR, KVTHUMBNAIL_SIZE eSize, LONG* plState) override {
    if (!bstrOrginalUri) return E_INVALIDARG;
    *plState = eSize + static_cast<LONG>(SysStringLen(bstrOrginalUri));
    return S_OK;
  }
  HRESULT GetThumbnailUri(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                          VARIANT_BOOL bExtractIfMissing, BSTR* pbstrThumbnailUri) override {
    // The arguments joined with '|', e.g. "<uri>|KVPlayer|256|extract" for LARGE with
    // VARIANT_TRUE.
    const std::wstring answer = Text(bstrOrginalUri) + L"|" + Text(bstrSoftware) + L"|" + std::to_wstring(eSize) +
                                (bExtractIfMissing == VARIANT_TRUE ? L"|extract" : L"|keep");
    *pbstrThumbnailUri = SysAllocString(answer.c_str());
    return S_OK;
  }
  HRESULT LoadThumbnail(BSTR, BSTR, KVTHUMBNAIL_SIZE, IStream** ppStream) override {
    return CRpcByteStream::Create(m_saved, ppStream);
  }
  HRESULT ExtractAndLoadThumbnail(BSTR, BSTR, KVTHUMBNAIL_SIZE, IStream** ppStream) override {
    // Writes a stream and then fails, so the test can check that the client receives no stream.
    CRpcByteStream::Create({1, 2, 3}, ppStream);
    return KV_E_INVALID_URI;
  }
  HRESULT SaveThumbnail(BSTR, BSTR, KVTHUMBNAIL_SIZE eSize, IStream* pStream) override {
    if (!pStream) return E_POINTER;
    m_saved = RpcTest::StreamBytes(pStream);
    // The size's byte is appended, so LoadThumbnail shows what SaveThumbnail received; SMALL adds
    // 64.
    m_saved.push_back(static_cast<std::uint8_t>(eSize));
    return S_OK;
  }
  HRESULT DeleteThumbnail(BSTR, BSTR, KVTHUMBNAIL_SIZE, LONG* plReserved) override {
    // The result shows whether the pointer crossed as null or not; *plReserved is never written.
    return plReserved ? S_OK : S_FALSE;
  }

 private:
  std::vector<std::uint8_t> m_saved;
};

// Both extractor interfaces: the stream holds what arrived.
class CFakeExtractor final : public IKVThumbnailIconExtractor, public IKVThumbnailIconExtractor_old {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return QueryInterfaceFor<IKVThumbnailIconExtractor, IKVThumbnailIconExtractor_old>(this, riid, ppv);
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT ExtractThumbnail(BSTR bstrUri, BSTR bstrMediaType, LONG lSize, LONG lFormat, IStream** ppStream) override {
    KVTHUMBNAIL_EXTRACT_SOURCE eSource;
    // The old interface's method forwards to the new one and drops the source, so both interfaces
    // give the same bytes.
    return ExtractThumbnailWithSource(bstrUri, bstrMediaType, lSize, lFormat, &eSource, ppStream);
  }
  HRESULT ExtractThumbnailWithSource(BSTR bstrUri, BSTR bstrMediaType, LONG lSize, LONG lFormat,
                                     KVTHUMBNAIL_EXTRACT_SOURCE* peSource, IStream** ppStream) override {
    // Returns before *peSource is written, yet the client reads UNKNOWN afterwards.
    if (!bstrUri) return KV_E_INVALID_URI;
    *peSource = KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_URI;
    const std::wstring answer = Text(bstrUri) + L"|" + Text(bstrMediaType) + L"|" + std::to_wstring(lSize) + L"|" +
                                std::to_wstring(lFormat);
    return CRpcByteStream::Create(Utf8Bytes(answer), ppStream);
  }
};

// Each test gets its own registry file in a runtime directory. The module is loaded locally and
// registered, so the proxy/stub class is found by interface, as a client would find it.
class ProxyStubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the module is loaded and registered, so both see this test's registry path.
    setenv("KV_REGISTRY", (fs::path(m_runtime.Path()) / "registry.reg").c_str(), 1);
    // RTLD_NOW resolves every symbol at load time; RTLD_LOCAL keeps them out of the global
    // namespace.
    m_hModule = dlopen((fs::path(KV_BIN_DIR) / "libKVThumbnailIconsGen.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_hModule, nullptr) << dlerror();
    m_canUnloadNow = reinterpret_cast<PFNHRESULT>(dlsym(m_hModule, "DllCanUnloadNow"));
    auto registerServer = reinterpret_cast<PFNHRESULT>(dlsym(m_hModule, "DllRegisterServer"));
    ASSERT_TRUE(m_canUnloadNow && registerServer);
    ASSERT_EQ(registerServer(), S_OK);
  }
  // Every proxy and stub must be released by the end of each test, or DllCanUnloadNow does not
  // give S_OK.
  void TearDown() override { EXPECT_EQ(m_canUnloadNow(), S_OK) << "a proxy or stub is left"; }

  RpcTest::CRuntimeDir m_runtime;
  void* m_hModule = nullptr;
  PFNHRESULT m_canUnloadNow = nullptr;
  CFakeStore m_store;
  CFakeExtractor m_extractor;
};

struct SBstr {
  // Owns a BSTR, or null for null text, and frees it when it leaves scope; SysFreeString accepts
  // null.
  explicit SBstr(const wchar_t* psz) : bstr(psz ? SysAllocString(psz) : nullptr) {}
  ~SBstr() { SysFreeString(bstr); }
  BSTR bstr;
};

TEST_F(ProxyStubTest, StoreMethodsCrossProcesses) {
  // The server process answers with m_store, and the client gets a proxy for
  // IID_IKVThumbnailIconStore.
  RpcTest::CServerProcess server([this] { return static_cast<IUnknown*>(&m_store); }, IID_IKVThumbnailIconStore);
  CComPtr<IKVThumbnailIconStore> store;
  ASSERT_EQ(server.Unmarshal(&store), S_OK);
  // A live proxy keeps the module from unloading.
  EXPECT_NE(m_canUnloadNow(), S_OK);
  // Non-ASCII characters check that wide text crosses intact.
  SBstr uri(L"file:///home/u/Pictures/\u00e9t\u00e9.jpg");
  SBstr software(L"KVPlayer");

  LONG lState = -1;
  ASSERT_EQ(store->GetThumbnailState(uri.bstr, nullptr, KVTHUMBNAIL_SIZE_NORMAL, &lState), S_OK);
  EXPECT_EQ(lState, 128 + static_cast<LONG>(SysStringLen(uri.bstr)));
  EXPECT_EQ(store->GetThumbnailState(nullptr, nullptr, KVTHUMBNAIL_SIZE_NORMAL, &lState), E_INVALIDARG);
  // The fake never wrote lState on E_INVALIDARG, yet the client reads 0, not the -1 it set.
  EXPECT_EQ(lState, 0);

  BSTR bstrPath = nullptr;
  ASSERT_EQ(store->GetThumbnailUri(uri.bstr, software.bstr, KVTHUMBNAIL_SIZE_LARGE, VARIANT_TRUE, &bstrPath), S_OK);
  EXPECT_EQ(Text(bstrPath), Text(uri.bstr) + L"|KVPlayer|256|extract");
  SysFreeString(bstrPath);

  // A stream goes out by value and comes back by value.
  CComPtr<IStream> jpeg;
  ASSERT_EQ(CRpcByteStream::Create({0xFF, 0xD8, 0xFF, 0xD9}, &jpeg), S_OK);
  ASSERT_EQ(store->SaveThumbnail(uri.bstr, software.bstr, KVTHUMBNAIL_SIZE_SMALL, jpeg), S_OK);
  CComPtr<IStream> loaded;
  ASSERT_EQ(store->LoadThumbnail(uri.bstr, software.bstr, KVTHUMBNAIL_SIZE_SMALL, &loaded), S_OK);
  // The saved bytes come back, followed by 64, the byte SaveThumbnail appended for SMALL.
  EXPECT_EQ(RpcTest::StreamBytes(loaded), (std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9, 64}));
  // A null stream reaches the fake, which answers E_POINTER.
  EXPECT_EQ(store->SaveThumbnail(uri.bstr, software.bstr, KVTHUMBNAIL_SIZE_SMALL, nullptr), E_POINTER);

  // What a failing method wrote does not come back.
  IStream* pStream = reinterpret_cast<IStream*>(1);
  EXPECT_EQ(store->ExtractAndLoadThumbnail(uri.bstr, nullptr, KVTHUMBNAIL_SIZE_SMALL, &pStream), KV_E_INVALID_URI);
  // pStream was seeded with a non-null value, so this shows that the call set it to null.
  EXPECT_EQ(pStream, nullptr);

  // DeleteThumbnail's pointer arrives (or not) and is never written.
  LONG lReserved = 77;
  EXPECT_EQ(store->DeleteThumbnail(uri.bstr, nullptr, KVTHUMBNAIL_SIZE_SMALL, &lReserved), S_OK);
  EXPECT_EQ(lReserved, 77);
  // A null reserved pointer also crosses as null, giving S_FALSE.
  EXPECT_EQ(store->DeleteThumbnail(uri.bstr, nullptr, KVTHUMBNAIL_SIZE_SMALL, nullptr), S_FALSE);
}

TEST_F(ProxyStubTest, BothExtractorInterfacesCrossProcesses) {
  SBstr uri(L"/media/clip.mp4");
  SBstr mediaType(L"video/mp4");
  // The fake's answer for these arguments: the URI, the type, 256 and 1026 joined with '|'.
  const std::vector<std::uint8_t> expected = Utf8Bytes(L"/media/clip.mp4|video/mp4|256|1026");
  {
    // This server lives in its own scope, so it ends before the old interface's server starts.
    RpcTest::CServerProcess server([this] { return static_cast<IKVThumbnailIconExtractor*>(&m_extractor); },
                                   IID_IKVThumbnailIconExtractor);
    CComPtr<IKVThumbnailIconExtractor> extractor;
    ASSERT_EQ(server.Unmarshal(&extractor), S_OK);
    KVTHUMBNAIL_EXTRACT_SOURCE eSource = KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN;
    CComPtr<IStream> stream;
    ASSERT_EQ(extractor->ExtractThumbnailWithSource(uri.bstr, mediaType.bstr, 256, 1026, &eSource, &stream), S_OK);
    EXPECT_EQ(eSource, KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_URI);
    EXPECT_EQ(RpcTest::StreamBytes(stream), expected);
    // Seeded with SHELL to show that a failed call returns UNKNOWN.
    eSource = KVTHUMBNAIL_EXTRACT_SOURCE_SHELL;
    IStream* pStream = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(extractor->ExtractThumbnailWithSource(nullptr, nullptr, 256, 0, &eSource, &pStream), KV_E_INVALID_URI);
    EXPECT_EQ(eSource, KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN);
    EXPECT_EQ(pStream, nullptr);
  }
  // The old interface crosses through its own IID and proxy; it gives the same bytes because the
  // fake forwards to the new method.
  RpcTest::CServerProcess server([this] { return static_cast<IKVThumbnailIconExtractor_old*>(&m_extractor); },
                                 IID_IKVThumbnailIconExtractor_old);
  CComPtr<IKVThumbnailIconExtractor_old> old;
  ASSERT_EQ(server.Unmarshal(&old), S_OK);
  CComPtr<IStream> stream;
  ASSERT_EQ(old->ExtractThumbnail(uri.bstr, mediaType.bstr, 256, 1026, &stream), S_OK);
  EXPECT_EQ(RpcTest::StreamBytes(stream), expected);
}

TEST_F(ProxyStubTest, FactoryRefusesWhatItDoesNotServe) {
  // Fetches the proxy/stub factory straight from the module rather than through the RPC layer.
  auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(m_hModule, "DllGetClassObject"));
  CComPtr<IPSFactoryBuffer> factory;
  ASSERT_EQ(getClassObject(CLSID_KVThumbnailIconsGenPS, IID_IPSFactoryBuffer, reinterpret_cast<void**>(&factory)),
            S_OK);
  IRpcProxyBuffer* pProxy = reinterpret_cast<IRpcProxyBuffer*>(1);
  void* pv = reinterpret_cast<void*>(1);
  // An interface the factory does not serve is refused, and both outs are nulled.
  EXPECT_EQ(factory->CreateProxy(nullptr, IID_IStream, &pProxy, &pv), E_NOINTERFACE);
  EXPECT_EQ(pProxy, nullptr);
  EXPECT_EQ(pv, nullptr);
  // A non-null outer unknown asks for aggregation, which is refused.
  EXPECT_EQ(factory->CreateProxy(&m_store, IID_IKVThumbnailIconStore, &pProxy, &pv), CLASS_E_NOAGGREGATION);
  IRpcStubBuffer* pStub = reinterpret_cast<IRpcStubBuffer*>(1);
  // The object passed lacks the store interface, so the stub cannot be made.
  EXPECT_EQ(factory->CreateStub(IID_IKVThumbnailIconStore, static_cast<IKVThumbnailIconExtractor*>(&m_extractor), &pStub), E_NOINTERFACE);
  EXPECT_EQ(pStub, nullptr);

  // A stub answers only its interface's slots, and only requests that fit.
  CComPtr<IRpcStubBuffer> stub;
  ASSERT_EQ(factory->CreateStub(IID_IKVThumbnailIconStore, &m_store, &stub), S_OK);
  EXPECT_NE(m_canUnloadNow(), S_OK);
  // After IUnknown's three slots, the store's six methods take slots 3 to 8, so slot 2 and slot 9
  // are refused.
  for (ULONG iMethod : {2u, 9u}) {
    RPCOLEMESSAGE message{nullptr, 0, iMethod};
    HRESULT hrCall = S_OK;
    EXPECT_EQ(stub->Invoke(&message, &hrCall), RPC_E_INVALIDMETHOD) << iMethod;
  }
  // Slot 3 is a real method, but an empty buffer cannot be unmarshalled.
  RPCOLEMESSAGE message{nullptr, 0, 3};
  HRESULT hrCall = S_OK;
  EXPECT_EQ(stub->Invoke(&message, &hrCall), RPC_E_SERVER_CANTUNMARSHAL_DATA);
}

}  // namespace
