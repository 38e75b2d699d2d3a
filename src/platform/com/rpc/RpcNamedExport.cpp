/*
 * Couples a table-strong marshalled reference with its directory entry. Create marshals the object
 * into bytes and publishes those bytes. The destructor withdraws the name first and then releases
 * the marshal data. Bind and IsPublished only read the directory.
 */
#include "platform/com/rpc/RpcNamedExport.h"

#include <new>

#include "platform/com/ComPtr.h"
#include "platform/com/WinError.h"
#include "platform/com/rpc/Marshal.h"
#include "platform/com/rpc/RpcByteStream.h"
#include "platform/com/rpc/RpcDirectory.h"

namespace {

// Rebuilds a stream over the saved bytes so that CoReleaseMarshalData can end the export.
HRESULT ReleaseReference(const std::vector<std::uint8_t>& reference) {
  CComPtr<IStream> stream;
  const HRESULT hr = CRpcByteStream::Create(reference, &stream);
  return SUCCEEDED(hr) ? CoReleaseMarshalData(stream) : hr;
}

}  // namespace

CRpcNamedExport::~CRpcNamedExport() {
  // The name goes first, so no other process finds an object that is
  // already leaving.
  m_publication.Withdraw();
  ReleaseReference(m_reference);
}

HRESULT CRpcNamedExport::Create(const std::wstring& name, REFIID riid, IUnknown* pObject,
                                std::unique_ptr<CRpcNamedExport>* ppExport) {
  if (!ppExport) return E_POINTER;
  ppExport->reset();
  if (!pObject) return E_INVALIDARG;
  try {
    CComPtr<IStream> stream;
    HRESULT hr = CRpcByteStream::Create({}, &stream);
    // Table-strong data can be unmarshalled many times until it is released, so every process that
    // binds uses the same bytes.
    if (SUCCEEDED(hr)) hr = CoMarshalInterface(stream, riid, pObject, MSHCTX_LOCAL, nullptr, MSHLFLAGS_TABLESTRONG);
    if (FAILED(hr)) return hr;
    std::vector<std::uint8_t> reference;
    hr = CRpcByteStream::Contents(stream, &reference);
    if (FAILED(hr)) {
      // The export exists but nothing would hold its bytes, so it is ended here.
      CoReleaseMarshalData(stream);
      return hr;
    }
    // From here the export is owned, and ended, by the object.
    std::unique_ptr<CRpcNamedExport> pExport(new CRpcNamedExport(std::move(reference)));
    hr = RpcDirectory::Publish(name, pExport->m_reference, &pExport->m_publication);
    // MK_S_MONIKERALREADYREGISTERED is a success code, which is why the test is against S_OK. On
    // any other result, pExport's destructor withdraws the publication and ends the export.
    if (hr != S_OK) return hr;
    *ppExport = std::move(pExport);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CRpcNamedExport::Bind(const std::wstring& name, IUnknown** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  try {
    std::vector<std::uint8_t> reference;
    // Whatever keeps the directory from giving a reference, nothing is
    // published that this process could reach.
    HRESULT hr = RpcDirectory::Find(name, &reference);
    // E_INVALIDARG, for a name that cannot be published, also becomes MK_E_UNAVAILABLE.
    if (FAILED(hr)) return MK_E_UNAVAILABLE;
    CComPtr<IStream> stream;
    hr = CRpcByteStream::Create(std::move(reference), &stream);
    if (FAILED(hr)) return hr;
    // The reference is unmarshalled as IUnknown; the caller queries it for any other interface.
    return CoUnmarshalInterface(stream, IID_IUnknown, reinterpret_cast<void**>(ppObject));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

bool CRpcNamedExport::IsPublished(const std::wstring& name) {
  try {
    std::vector<std::uint8_t> reference;
    // Only whether the look-up succeeds counts; a shortage of memory reads as not published.
    return SUCCEEDED(RpcDirectory::Find(name, &reference));
  } catch (const std::bad_alloc&) {
    return false;
  }
}
