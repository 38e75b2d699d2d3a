/*
 * Implements interface marshalling on top of the process's RPC server. CoMarshalInterface builds a
 * stub with the interface's proxy/stub factory, adds it to the server's object table and writes an
 * SObjRef in a fixed layout. CoUnmarshalInterface reads one back and either takes the object from
 * this process's own table or connects a new proxy to the object's server through a CRpcChannel.
 * Finding a factory goes from the interface to its proxy/stub class (this process's registrations,
 * then the registry files), and from the class to a factory (factories the process serves itself,
 * then in-process activation). g_psLock guards both g_psClasses and g_psFactories.
 */
#include "platform/com/rpc/Marshal.h"

#include <unistd.h>

#include <map>
#include <new>
#include <mutex>
#include <string>

#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/com/WinError.h"
#include "platform/com/rpc/RpcChannel.h"
#include "platform/com/rpc/RpcReader.h"
#include "platform/com/rpc/RpcServer.h"
#include "platform/com/rpc/RpcUnknownProxy.h"
#include "platform/com/rpc/RpcWriter.h"
#include "platform/registry/RegText.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFile.h"

namespace {

constexpr std::uint32_t kObjRefMagic = 0x524F564B;  // "KVOR"
constexpr std::uint16_t kObjRefVersion = 1;
constexpr std::uint16_t kObjRefTableStrong = 0x1;
// 4 magic + 2 version + 2 flags + 16 IID + 4 pid + 8 object id + 4 path length = 40, in the order
// WriteObjRef writes them and ReadObjRef reads them.
constexpr std::size_t kObjRefFixedSize = 40;  // up to and with the path's length
constexpr std::uint32_t kMaxPathLength = 108;  // a Unix socket path's room

struct SObjRef {
  std::uint16_t flags = 0;
  IID iid{};
  std::uint32_t pid = 0;
  std::uint64_t objectId = 0;
  std::string path;
};

std::mutex g_psLock;
std::map<IID, CLSID, GUIDLess> g_psClasses;

HRESULT WriteAll(IStream* pStm, const std::vector<std::uint8_t>& bytes) {
  ULONG cbWritten = 0;
  const HRESULT hr = pStm->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &cbWritten);
  if (FAILED(hr)) return hr;
  // A short write is reported as a full medium, so a partial reference never yields S_OK.
  return cbWritten == bytes.size() ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT ReadAll(IStream* pStm, std::uint8_t* p, ULONG cb) {
  ULONG cbRead = 0;
  const HRESULT hr = pStm->Read(p, cb, &cbRead);
  if (FAILED(hr)) return hr;
  // A short read means the stream ended inside the reference, and it is reported as an invalid
  // reference.
  return cbRead == cb ? S_OK : RPC_E_INVALID_OBJREF;
}

HRESULT WriteObjRef(IStream* pStm, const SObjRef& ref) {
  CRpcWriter writer;
  writer.PutU32(kObjRefMagic);
  writer.PutU16(kObjRefVersion);
  writer.PutU16(ref.flags);
  writer.PutGuid(ref.iid);
  writer.PutU32(ref.pid);
  writer.PutU64(ref.objectId);
  writer.PutBlock(ref.path.data(), static_cast<std::uint32_t>(ref.path.size()));
  return WriteAll(pStm, writer.Bytes());
}

HRESULT ReadObjRef(IStream* pStm, SObjRef* pRef) {
  std::uint8_t fixed[kObjRefFixedSize];
  HRESULT hr = ReadAll(pStm, fixed, sizeof(fixed));
  if (FAILED(hr)) return hr;
  CRpcReader reader(fixed, sizeof(fixed));
  std::uint32_t magic = 0;
  std::uint16_t version = 0;
  std::uint32_t cchPath = 0;
  reader.GetU32(&magic);
  reader.GetU16(&version);
  reader.GetU16(&pRef->flags);
  reader.GetGuid(&pRef->iid);
  reader.GetU32(&pRef->pid);
  reader.GetU64(&pRef->objectId);
  reader.GetU32(&cchPath);
  // The fields are checked before the path is read, so the path buffer is at most 108 bytes
  // whatever the stream holds.
  if (magic != kObjRefMagic || version != kObjRefVersion || cchPath == 0 || cchPath > kMaxPathLength) {
    return RPC_E_INVALID_OBJREF;
  }
  pRef->path.assign(cchPath, '\0');
  return ReadAll(pStm, reinterpret_cast<std::uint8_t*>(pRef->path.data()), cchPath);
}

std::map<CLSID, IPSFactoryBuffer*, GUIDLess> g_psFactories;

// The factory this process serves itself for clsid, or null.
IPSFactoryBuffer* OwnFactory(REFCLSID clsid) {
  std::lock_guard<std::mutex> guard(g_psLock);
  auto it = g_psFactories.find(clsid);
  return it == g_psFactories.end() ? nullptr : it->second;
}

HRESULT GetFactory(REFIID riid, IPSFactoryBuffer** ppFactory) {
  // The built-in IUnknown factory skips the proxy/stub class lookup, so IUnknown needs no
  // registration.
  if (riid == IID_IUnknown) {
    *ppFactory = &CRpcUnknownProxy::Factory();
    (*ppFactory)->AddRef();
    return S_OK;
  }
  CLSID clsid{};
  const HRESULT hr = CoGetPSClsid(riid, &clsid);
  if (FAILED(hr)) return hr;
  // A factory this process registered is preferred to activation; the added reference becomes the
  // caller's.
  if (IPSFactoryBuffer* pOwn = OwnFactory(clsid)) {
    pOwn->AddRef();
    *ppFactory = pOwn;
    return S_OK;
  }
  return CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IPSFactoryBuffer,
                          reinterpret_cast<void**>(ppFactory));
}

// Whether a reference names an object of this process's own server.
bool IsOwn(const SObjRef& ref) {
  // Both the process id and the server's socket path must match before the object table is used
  // directly.
  return ref.pid == static_cast<std::uint32_t>(::getpid()) && ref.path == CRpcServer::Instance().Path();
}

HRESULT MakeProxy(const SObjRef& ref, REFIID riid, void** ppv) {
  CComPtr<IPSFactoryBuffer> factory;
  HRESULT hr = GetFactory(ref.iid, &factory);
  if (FAILED(hr)) return hr;
  CComPtr<IRpcChannelBuffer> channel;
  hr = CRpcChannel::Create(ref.path, ref.objectId, ref.iid, &channel);
  if (FAILED(hr)) return hr;
  CComPtr<IRpcProxyBuffer> proxyBuffer;
  CComPtr<IUnknown> proxy;
  hr = factory->CreateProxy(nullptr, ref.iid, &proxyBuffer, reinterpret_cast<void**>(&proxy));
  if (SUCCEEDED(hr)) hr = proxyBuffer->Connect(channel);
  if (FAILED(hr)) return hr;
  // The proxy is built for the marshalled interface ref.iid; riid, which CoUnmarshalInterface has
  // limited to that IID or IUnknown, is then queried from it.
  return proxy->QueryInterface(riid, ppv);
}

// The proxy/stub class that the registry names for an interface.
HRESULT RegisteredPSClsid(REFIID riid, CLSID* pClsid) {
  const std::wstring key = L"HKEY_CLASSES_ROOT\\Interface\\" + GuidToString(riid) + L"\\ProxyStubClsid32";
  // The environment's registry file is searched before the system one; a file that fails to load,
  // or a value that is not a REG_SZ GUID, moves the search to the next file.
  for (const CRegistryFile& file : {CRegistryFile::FromEnvironment(), CRegistryFile::System()}) {
    CRegDocument doc;
    if (file.Load(&doc) != ERROR_SUCCESS) continue;
    const RegValue* pValue = doc.FindValue(key, L"");
    if (pValue && pValue->type == REG_SZ && GuidFromString(pValue->text.c_str(), pClsid)) return S_OK;
  }
  return REGDB_E_IIDNOTREG;
}

}  // namespace

HRESULT CoMarshalInterface(IStream* pStm, REFIID riid, IUnknown* pUnk, DWORD dwDestContext, void*, DWORD mshlflags) {
  if (!pStm || !pUnk) return E_INVALIDARG;
  if (dwDestContext == MSHCTX_DIFFERENTMACHINE) return E_NOTIMPL;
  CComPtr<IUnknown> object;
  // The query comes first, so an object lacking riid fails with its own error before any factory,
  // stub or server work.
  HRESULT hr = pUnk->QueryInterface(riid, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) return hr;
  CComPtr<IPSFactoryBuffer> factory;
  hr = GetFactory(riid, &factory);
  if (FAILED(hr)) return hr;
  CComPtr<IRpcStubBuffer> stub;
  hr = factory->CreateStub(riid, object, &stub);
  if (FAILED(hr)) return hr;
  CRpcServer& server = CRpcServer::Instance();
  hr = server.Start();
  if (FAILED(hr)) return hr;
  SObjRef ref;
  ref.flags = mshlflags == MSHLFLAGS_NORMAL ? 0 : kObjRefTableStrong;
  ref.iid = riid;
  ref.pid = static_cast<std::uint32_t>(::getpid());
  ref.path = server.Path();
  // The table entry is made only after the server has started and the reference is complete; if
  // writing fails, the entry is revoked so that no export is left without a reference.
  ref.objectId = server.Objects().Add(stub, riid, object, ref.flags & kObjRefTableStrong);
  hr = WriteObjRef(pStm, ref);
  if (FAILED(hr)) server.Objects().Revoke(ref.objectId);
  return hr;
}

HRESULT CoUnmarshalInterface(IStream* pStm, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!pStm) return E_INVALIDARG;
  SObjRef ref;
  HRESULT hr = ReadObjRef(pStm, &ref);
  if (FAILED(hr)) return hr;
  if (riid != ref.iid && riid != IID_IUnknown) return E_NOINTERFACE;
  if (IsOwn(ref)) return CRpcServer::Instance().Objects().Take(ref.objectId, riid, ppv);
  return MakeProxy(ref, riid, ppv);
}

HRESULT CoReleaseMarshalData(IStream* pStm) {
  if (!pStm) return E_INVALIDARG;
  SObjRef ref;
  const HRESULT hr = ReadObjRef(pStm, &ref);
  if (FAILED(hr)) return hr;
  // Only exports of this process's own server can be ended here; a foreign reference is merely
  // read from the stream.
  if (!IsOwn(ref)) return E_NOTIMPL;
  return CRpcServer::Instance().Objects().Revoke(ref.objectId) ? S_OK : RPC_E_INVALID_OBJECT;
}

HRESULT RpcRegisterPSFactory(REFCLSID rclsid, IPSFactoryBuffer* pFactory) {
  if (!pFactory) return E_INVALIDARG;
  try {
    std::lock_guard<std::mutex> guard(g_psLock);
    // Registering the same factory twice keeps one reference and succeeds; the map holds the only
    // reference it takes.
    auto [it, bNew] = g_psFactories.emplace(rclsid, pFactory);
    if (bNew) pFactory->AddRef();
    else if (it->second != pFactory) return E_INVALIDARG;  // served by another factory already
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT RpcRevokePSFactory(REFCLSID rclsid, IPSFactoryBuffer* pFactory) {
  IPSFactoryBuffer* pRevoked = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_psLock);
    auto it = g_psFactories.find(rclsid);
    if (it == g_psFactories.end() || it->second != pFactory) return S_FALSE;
    pRevoked = it->second;
    g_psFactories.erase(it);
  }
  // Released after the lock is dropped, so code run by the last release can call these functions
  // without locking the non-recursive mutex twice.
  pRevoked->Release();
  return S_OK;
}

HRESULT CoRegisterPSClsid(REFIID riid, REFCLSID rclsid) {
  std::lock_guard<std::mutex> guard(g_psLock);
  // A later registration replaces an earlier one for the same interface.
  g_psClasses[riid] = rclsid;
  return S_OK;
}

HRESULT CoGetPSClsid(REFIID riid, CLSID* pClsid) {
  if (!pClsid) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> guard(g_psLock);
    auto it = g_psClasses.find(riid);
    if (it != g_psClasses.end()) {
      *pClsid = it->second;
      return S_OK;
    }
  }
  // The registry search runs outside the lock, so loading files does not hold up other lookups.
  return RegisteredPSClsid(riid, pClsid);
}
