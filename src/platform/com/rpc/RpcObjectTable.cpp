#include "platform/com/rpc/RpcObjectTable.h"

#include <cstring>

#include "platform/com/ComApi.h"
#include "platform/com/WinError.h"
#include "platform/com/rpc/Marshal.h"
#include "platform/com/rpc/RpcByteStream.h"
#include "platform/com/rpc/RpcReader.h"

std::uint64_t CRpcObjectTable::Add(IRpcStubBuffer* pStub, REFIID iid, IUnknown* pObject, bool bTableStrong) {
  std::lock_guard<std::mutex> guard(m_lock);
  const std::uint64_t id = m_nextId++;
  m_entries.emplace(id, SEntry{CComPtr<IRpcStubBuffer>(pStub), iid, CComPtr<IUnknown>(pObject), bTableStrong});
  return id;
}

HRESULT CRpcObjectTable::Take(std::uint64_t objectId, REFIID riid, void** ppv) {
  CComPtr<IUnknown> object;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(objectId);
    if (it == m_entries.end()) return RPC_E_INVALID_OBJECT;
    object = it->second.object;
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
    stub = it->second.stub;
    m_entries.erase(it);
  }
  stub->Disconnect();
  return true;
}

void CRpcObjectTable::Abandon(std::uint64_t objectId) {
  bool bTableStrong = true;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(objectId);
    if (it != m_entries.end()) bTableStrong = it->second.bTableStrong;
  }
  if (!bTableStrong) Revoke(objectId);
}

HRESULT CRpcObjectTable::Dispatch(const SRpcFrameHeader& request, std::vector<std::uint8_t>* pArguments,
                                  std::set<std::uint64_t>* pClaims) {
  CComPtr<IRpcStubBuffer> stub;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(request.objectId);
    if (it == m_entries.end() || it->second.iid != request.iid) return RPC_E_INVALID_OBJECT;
    stub = it->second.stub;
  }
  switch (request.iMethod) {
    case kQueryInterface:
      return ExportOther(request.objectId, pArguments);
    case kAddRef:
      pArguments->clear();
      pClaims->insert(request.objectId);
      return S_OK;
    case kRelease:
      pArguments->clear();
      pClaims->erase(request.objectId);
      Abandon(request.objectId);
      return S_OK;
    default:
      return Invoke(stub, request.iMethod, pArguments);
  }
}

HRESULT CRpcObjectTable::ExportOther(std::uint64_t objectId, std::vector<std::uint8_t>* pArguments) {
  IID iid{};
  CRpcReader request(pArguments->data(), pArguments->size());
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
  if (SUCCEEDED(hr)) hr = CoMarshalInterface(stream, iid, other, MSHCTX_LOCAL, nullptr, MSHLFLAGS_NORMAL);
  if (FAILED(hr)) return hr;
  return CRpcByteStream::Contents(stream, pArguments);
}

HRESULT CRpcObjectTable::Invoke(IRpcStubBuffer* pStub, std::uint32_t iMethod, std::vector<std::uint8_t>* pArguments) {
  RPCOLEMESSAGE message{CoTaskMemAlloc(pArguments->size()), static_cast<ULONG>(pArguments->size()), iMethod};
  if (!message.Buffer) return E_OUTOFMEMORY;
  if (!pArguments->empty()) std::memcpy(message.Buffer, pArguments->data(), pArguments->size());
  HRESULT hrCall = S_OK;
  const HRESULT hr = pStub->Invoke(&message, &hrCall);
  const auto* p = static_cast<const std::uint8_t*>(message.Buffer);
  pArguments->assign(p, p + (SUCCEEDED(hr) ? message.cbBuffer : 0));
  CoTaskMemFree(message.Buffer);
  return FAILED(hr) ? hr : hrCall;
}
