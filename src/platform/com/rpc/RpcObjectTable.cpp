/*
 * Keeps a server's exported objects by id and tracks, for each connection, the normal exports it
 * claimed or had handed out. Dispatch answers AddRef and Release by claiming and abandoning. It
 * runs QueryInterface and other methods with the connection set as the thread's running one, so
 * that Add records normal exports made meanwhile in that connection's handedOut. Close abandons
 * both kinds. m_lock guards the map, but stubs and objects are called with it released; an
 * SConnection's containers take no lock of their own.
 */
#include "platform/com/rpc/RpcObjectTable.h"

#include <cstring>
#include <utility>

#include "platform/com/ComApi.h"
#include "platform/com/WinError.h"
#include "platform/com/rpc/Marshal.h"
#include "platform/com/rpc/RpcByteStream.h"
#include "platform/com/rpc/RpcReader.h"

namespace {

// The connection whose call this thread runs, if any.
thread_local CRpcObjectTable::SConnection* t_pRunning = nullptr;

// Prune runs after any call that leaves handedOut holding 32 or more ids.
constexpr std::size_t kPruneAt = 32;

// Makes pConnection the thread's running connection for its lifetime, and
// gives the outer one back even when the call throws: a connection that has
// ended must not stay behind on a serving thread.
class CRunningCall {
 public:
  // Keeping the outer connection lets a call nested on the same thread restore it on return.
  explicit CRunningCall(CRpcObjectTable::SConnection* pConnection) : m_pOuter(std::exchange(t_pRunning, pConnection)) {}
  ~CRunningCall() { t_pRunning = m_pOuter; }
  CRunningCall(const CRunningCall&) = delete;
  CRunningCall& operator=(const CRunningCall&) = delete;

 private:
  CRpcObjectTable::SConnection* const m_pOuter;
};

}  // namespace

std::uint64_t CRpcObjectTable::Add(IRpcStubBuffer* pStub, REFIID iid, IUnknown* pObject, bool bTableStrong) {
  std::uint64_t id = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Ids start at 1 and only grow, so the id of an entry that is gone never names a later entry.
    id = m_nextId++;
    m_entries.emplace(id, SEntry{CComPtr<IRpcStubBuffer>(pStub), iid, CComPtr<IUnknown>(pObject), bTableStrong});
  }
  // Table-strong entries outlive connections, so only normal ones are tied to the running call.
  if (t_pRunning && !bTableStrong) t_pRunning->handedOut.push_back(id);
  return id;
}

HRESULT CRpcObjectTable::Take(std::uint64_t objectId, REFIID riid, void** ppv) {
  CComPtr<IUnknown> object;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(objectId);
    if (it == m_entries.end()) return RPC_E_INVALID_OBJECT;
    object = it->second.object;
    // A normal entry is used up: its stub is disconnected and the entry erased, while the local
    // pointer keeps the object alive for the QueryInterface below.
    if (!it->second.bTableStrong) {
      it->second.stub->Disconnect();
      m_entries.erase(it);
    }
  }
  return object->QueryInterface(riid, ppv);
}

bool CRpcObjectTable::Revoke(std::uint64_t objectId) {
  CComPtr<IRpcStubBuffer> stub;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(objectId);
    if (it == m_entries.end()) return false;
    // The local pointer keeps the stub alive so it can be disconnected after the lock is released.
    stub = it->second.stub;
    m_entries.erase(it);
  }
  stub->Disconnect();
  return true;
}

void CRpcObjectTable::Abandon(std::uint64_t objectId) {
  // True by default, so an unknown id does nothing; Revoke looks the id up again and returns false
  // if it has gone meanwhile.
  bool bTableStrong = true;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(objectId);
    if (it != m_entries.end()) bTableStrong = it->second.bTableStrong;
  }
  if (!bTableStrong) Revoke(objectId);
}

HRESULT CRpcObjectTable::Dispatch(const SRpcFrameHeader& request, std::vector<std::uint8_t>* pArguments,
                                  SConnection* pConnection) {
  CComPtr<IRpcStubBuffer> stub;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(request.objectId);
    // The frame's interface must match the entry's: the right id with another IID is refused.
    if (it == m_entries.end() || it->second.iid != request.iid) return RPC_E_INVALID_OBJECT;
    stub = it->second.stub;
  }
  switch (request.iMethod) {
    case kAddRef:
      pArguments->clear();
      return Claim(request.objectId, pConnection);
    case kRelease:
      pArguments->clear();
      // Claims are not counted: a single Release removes a normal entry, whichever connections
      // claimed it.
      pConnection->claims.erase(request.objectId);
      Abandon(request.objectId);
      return S_OK;
    default:
      break;
  }
  // What the call exports on this thread is handed out to this connection.
  HRESULT hr = S_OK;
  {
    const CRunningCall running(pConnection);
    hr = request.iMethod == kQueryInterface ? ExportOther(request.objectId, pArguments)
                                            : Invoke(stub, request.iMethod, pArguments);
  }
  // For example, when handedOut reaches its 32nd id, Prune runs; if 30 of those ids were claimed
  // or are gone, 2 remain.
  if (pConnection->handedOut.size() >= kPruneAt) Prune(pConnection);
  return hr;
}

HRESULT CRpcObjectTable::Claim(std::uint64_t objectId, SConnection* pConnection) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(objectId);
    if (it == m_entries.end()) return RPC_E_INVALID_OBJECT;
    // bClaimed lets Prune forget the id in handedOut, since a claimed entry from then on goes with
    // its claims.
    it->second.bClaimed = true;
  }
  pConnection->claims.insert(objectId);
  return S_OK;
}

void CRpcObjectTable::Prune(SConnection* pConnection) {
  std::lock_guard<std::mutex> guard(m_lock);
  std::erase_if(pConnection->handedOut, [this](std::uint64_t id) {
    auto it = m_entries.find(id);
    return it == m_entries.end() || it->second.bClaimed;
  });
}

void CRpcObjectTable::Close(SConnection* pConnection) {
  // Claims go first. Prune then drops handed-out ids that are gone or claimed, including ids
  // claimed by another connection, so those ids survive this close.
  for (std::uint64_t objectId : pConnection->claims) Abandon(objectId);
  pConnection->claims.clear();
  Prune(pConnection);
  for (std::uint64_t objectId : pConnection->handedOut) Abandon(objectId);
  pConnection->handedOut.clear();
}

HRESULT CRpcObjectTable::ExportOther(std::uint64_t objectId, std::vector<std::uint8_t>* pArguments) {
  IID iid{};
  CRpcReader request(pArguments->data(), pArguments->size());
  // The arguments must be exactly one IID; they are cleared either way, so a failure replies with
  // no payload.
  const bool bValid = request.GetGuid(&iid) && request.AtEnd();
  pArguments->clear();
  if (!bValid) return RPC_E_SERVER_CANTUNMARSHAL_DATA;
  CComPtr<IUnknown> object;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(objectId);
    if (it == m_entries.end()) return RPC_E_INVALID_OBJECT;
    object = it->second.object;
  }
  CComPtr<IUnknown> other;
  HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(&other));
  if (FAILED(hr)) return hr;
  CComPtr<IStream> stream;
  hr = CRpcByteStream::Create({}, &stream);
  // Marshalled as a normal reference while this connection is still the thread's running one.
  if (SUCCEEDED(hr)) hr = CoMarshalInterface(stream, iid, other, MSHCTX_LOCAL, nullptr, MSHLFLAGS_NORMAL);
  if (FAILED(hr)) return hr;
  return CRpcByteStream::Contents(stream, pArguments);
}

HRESULT CRpcObjectTable::Invoke(IRpcStubBuffer* pStub, std::uint32_t iMethod, std::vector<std::uint8_t>* pArguments) {
  // The stub works on a task-memory buffer, so the arguments are copied into one. The reply is
  // read back from message.Buffer and cbBuffer as the stub left them, and is empty when the stub
  // call fails.
  RPCOLEMESSAGE message{CoTaskMemAlloc(pArguments->size()), static_cast<ULONG>(pArguments->size()), iMethod};
  if (!message.Buffer) return E_OUTOFMEMORY;
  if (!pArguments->empty()) std::memcpy(message.Buffer, pArguments->data(), pArguments->size());
  HRESULT hrCall = S_OK;
  const HRESULT hr = pStub->Invoke(&message, &hrCall);
  const auto* p = static_cast<const std::uint8_t*>(message.Buffer);
  pArguments->assign(p, p + (SUCCEEDED(hr) ? message.cbBuffer : 0));
  CoTaskMemFree(message.Buffer);
  // A failure of the stub itself wins; otherwise the method's own result, hrCall, goes back.
  return FAILED(hr) ? hr : hrCall;
}
