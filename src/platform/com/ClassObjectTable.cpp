#include "platform/com/ClassObjectTable.h"

#include <new>

#include "platform/com/ComApi.h"
#include "platform/com/Guid.h"
#include "platform/com/WinError.h"
#include "platform/com/rpc/Marshal.h"
#include "platform/com/rpc/RpcByteStream.h"
#include "platform/com/rpc/RpcClassFactoryPS.h"
#include "platform/com/rpc/RpcDirectory.h"

namespace {

// Exports the class object's IClassFactory for any number of clients and
// gives its reference.
HRESULT Export(IUnknown* pUnk, std::vector<std::uint8_t>* pReference) {
  RpcClassFactoryPS::RegisterInterfaces();
  CComPtr<IStream> stream;
  HRESULT hr = CRpcByteStream::Create({}, &stream);
  if (SUCCEEDED(hr)) hr = CoMarshalInterface(stream, IID_IClassFactory, pUnk, MSHCTX_LOCAL, nullptr, MSHLFLAGS_TABLESTRONG);
  if (FAILED(hr)) return hr;
  STATSTG stat{};
  LARGE_INTEGER zero{};
  ULONG cbRead = 0;
  hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (SUCCEEDED(hr)) {
    pReference->resize(stat.cbSize.QuadPart);
    hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  }
  if (SUCCEEDED(hr)) hr = stream->Read(pReference->data(), static_cast<ULONG>(pReference->size()), &cbRead);
  if (SUCCEEDED(hr)) return S_OK;
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  CoReleaseMarshalData(stream);
  return hr;
}

void EndExport(const std::vector<std::uint8_t>& reference) {
  CComPtr<IStream> stream;
  if (SUCCEEDED(CRpcByteStream::Create(reference, &stream))) CoReleaseMarshalData(stream);
}

}  // namespace

CClassObjectTable& CClassObjectTable::Instance() {
  // Never destroyed: a server's connection threads may still call in at exit.
  static CClassObjectTable* table = new CClassObjectTable();
  return *table;
}

std::wstring CClassObjectTable::PublishedName(REFCLSID rclsid) { return L"kvcom.class" + GuidToString(rclsid); }

HRESULT CClassObjectTable::Register(REFCLSID rclsid, IUnknown* pUnk, DWORD* pdwCookie) {
  try {
    SEntry entry{rclsid, CComPtr<IUnknown>(pUnk), {}, {}};
    HRESULT hr = Export(pUnk, &entry.reference);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(m_lock);
    hr = RpcDirectory::Publish(PublishedName(rclsid), entry.reference, &entry.publication);
    if (hr != S_OK) {
      EndExport(entry.reference);
      return hr == MK_S_MONIKERALREADYREGISTERED ? CO_E_OBJISREG : hr;
    }
    const DWORD dwCookie = m_nextCookie++;
    m_entries.emplace(dwCookie, std::move(entry));
    *pdwCookie = dwCookie;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CClassObjectTable::Revoke(DWORD dwCookie) {
  SEntry entry;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(dwCookie);
    if (it == m_entries.end()) return E_INVALIDARG;
    entry = std::move(it->second);
    m_entries.erase(it);
  }
  // No client finds it any more before its export ends.
  entry.publication.Withdraw();
  EndExport(entry.reference);
  return S_OK;
}

HRESULT CClassObjectTable::Find(REFCLSID rclsid, REFIID riid, void** ppv) {
  CComPtr<IUnknown> object;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [dwCookie, entry] : m_entries) {
      if (entry.clsid == rclsid) object = entry.object;
    }
  }
  if (!object) return REGDB_E_CLASSNOTREG;
  return object->QueryInterface(riid, ppv);
}
