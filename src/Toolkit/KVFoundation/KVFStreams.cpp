/*
 * Creates the streams the component uses: memory streams, streams on local files, and streams
 * opened through the data-services factory. KVFCreateStreamOnUri parses the text as a CKVFUri. A
 * local file URL with a local path goes to CreateLocalFileSystemStream, and everything else,
 * including text that does not parse, goes to OpenThroughDataServices. That route takes a factory
 * from the caller or creates one, asks it for a stream accessor for the URI and opens a write or
 * read stream according to the flags.
 */
#include "Toolkit/KVFoundation/KVFStreams.h"

#include <memory>

#include "Toolkit/KVFoundation/KVFUri.h"
#include "Toolkit/KVFoundation/LocalFileSystemStream.h"
#include "Toolkit/KVFoundation/MemoryStream.h"
#include "family/DataServices/VUDAUriAccessFactory.h"
#include "logger/KVCheckedSteps.h"

namespace {

bool HasReadOrWrite(DWORD dwFlags) { return dwFlags & (KVF_CREATESTREAM_READ | KVF_CREATESTREAM_WRITE); }

// A VARIANT cleared when it goes out of scope.
struct SVariantHolder {
  SVariantHolder() { VariantInit(&v); }
  ~SVariantHolder() { VariantClear(&v); }
  SVariantHolder(const SVariantHolder&) = delete;
  SVariantHolder& operator=(const SVariantHolder&) = delete;
  VARIANT v;
};

// Asks the factory for the stream accessor of the URI and opens the stream.
HRESULT OpenWithFactory(IVUDAUriAccessFactory* pUriAccessFactory, const wchar_t* pszUri, DWORD dwFlags,
                        IStream** ppStream) {
  HRESULT hr = S_OK;
  SVariantHolder accessor;
  KV_CHECK_CALL(hr, pUriAccessFactory->OpenUriAs(CComBSTR(pszUri), CComBSTR(VUDA_ACCESSOR_CREATESTREAM), &accessor.v));
  IUnknown* pAccessor = nullptr;
  // The accessor may arrive as either interface pointer; any other VARIANT type leaves pAccessor
  // null, which fails with E_FAIL, and the holder keeps the reference until the function ends.
  if (accessor.v.vt == VT_UNKNOWN) pAccessor = accessor.v.punkVal;
  if (accessor.v.vt == VT_DISPATCH) pAccessor = accessor.v.pdispVal;
  KV_CHECK_EXPR(hr, pAccessor ? S_OK : E_FAIL);
  DWORD dwShare = 0;
  if (dwFlags & KVF_CREATESTREAM_SHARE_READ) dwShare |= VUDA_SHARE_READ;
  if (dwFlags & KVF_CREATESTREAM_SHARE_WRITE) dwShare |= VUDA_SHARE_WRITE;
  // With the write flag the write accessor is used, and read access is added only when the read
  // flag is set too; without the write flag the stream is read-only.
  if (dwFlags & KVF_CREATESTREAM_WRITE) {
    const DWORD dwAccess = VUDA_ACCESS_WRITE | ((dwFlags & KVF_CREATESTREAM_READ) ? VUDA_ACCESS_READ : 0);
    CComPtr<IVUDAWriteStreamAccessor> pWriteAccessor;
    KV_CHECK_CALL(hr, pAccessor->QueryInterface(IVUDAWriteStreamAccessor::kIID,
                                                reinterpret_cast<void**>(&pWriteAccessor)));
    KV_CHECK_CALL(hr, pWriteAccessor->CreateStream(dwAccess, dwShare, ppStream));
    return hr;
  }
  CComPtr<IVUDAReadStreamAccessor> pReadAccessor;
  KV_CHECK_CALL(hr, pAccessor->QueryInterface(IVUDAReadStreamAccessor::kIID, reinterpret_cast<void**>(&pReadAccessor)));
  KV_CHECK_CALL(hr, pReadAccessor->CreateStream(VUDA_ACCESS_READ, dwShare, ppStream));
  return hr;
}

// The route of every URI that is not a local file.
HRESULT OpenThroughDataServices(const wchar_t* pszUri, DWORD dwFlags, IStream** ppStream, IUnknown* pFactory,
                                IUnknown** ppFactory) {
  HRESULT hr = S_OK;
  CComPtr<IVUDAUriAccessFactory> pUriAccessFactory;
  // A pFactory that is not a data-services factory is ignored rather than refused, and a new
  // factory is made instead.
  if (pFactory) pFactory->QueryInterface(IVUDAUriAccessFactory::kIID, reinterpret_cast<void**>(&pUriAccessFactory));
  if (!pUriAccessFactory) KV_CHECK_CALL(hr, CreateVUDAUriAccessFactory(&pUriAccessFactory));
  hr = OpenWithFactory(pUriAccessFactory, pszUri, dwFlags, ppStream);
  // The factory is handed out even when opening the stream failed.
  if (ppFactory) pUriAccessFactory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppFactory));
  return hr;
}

}  // namespace

HRESULT KVFCreateMemoryStream(const void* pData, ULONGLONG cbSize, IStream** ppStream) {
  HRESULT hr = S_OK;
  KV_CHECK_RETVAL(hr, ppStream);
  *ppStream = nullptr;
  CComObject<CMemoryStream>* pObject = nullptr;
  KV_CHECK_CALL(hr, CComObject<CMemoryStream>::CreateInstance(&pObject));
  CComPtr<IStream> pStream(pObject);
  KV_CHECK_CALL(hr, pObject->Initialize(pData, cbSize));
  return pStream->QueryInterface(IStream::kIID, reinterpret_cast<void**>(ppStream));
}

HRESULT CreateLocalFileSystemStream(const wchar_t* pszPath, DWORD dwFlags, IStream** ppStream) {
  HRESULT hr = S_OK;
  if (!pszPath || !*pszPath || !HasReadOrWrite(dwFlags)) return E_INVALIDARG;
  KV_CHECK_RETVAL(hr, ppStream);
  *ppStream = nullptr;
  CComObject<CLocalFileSystemStream>* pObject = nullptr;
  KV_CHECK_CALL(hr, CComObject<CLocalFileSystemStream>::CreateInstance(&pObject));
  // pStream holds the only reference: a failed Open destroys the object, and on success Detach
  // passes that same reference to the caller.
  CComPtr<IStream> pStream(pObject);
  KV_CHECK_CALL(hr, pObject->Open(pszPath, dwFlags));
  *ppStream = pStream.Detach();
  return S_OK;
}

HRESULT KVFCreateStreamOnUri(const wchar_t* pszUri, DWORD dwFlags, IStream** ppStream, IUnknown* pFactory,
                             IUnknown** ppFactory) {
  HRESULT hr = S_OK;
  // An invalid argument is kept in hr rather than returned here, so the out parameters are cleared
  // before E_INVALIDARG is returned.
  if (!pszUri || !*pszUri || !HasReadOrWrite(dwFlags)) hr = E_INVALIDARG;
  KV_CHECK_RETVAL(hr, ppStream);
  *ppStream = nullptr;
  if (ppFactory) *ppFactory = nullptr;
  if (FAILED(hr)) return hr;
  // A file on another host has no local path here, even though its network
  // path ("//host/...") would name a local one.
  const std::unique_ptr<CKVFUri> pUri = CKVFUri::CreateFromText(pszUri, false);
  if (pUri && pUri->IsFileUrl() && pUri->IsLocal() && !pUri->get_LocalPath().empty()) {
    return CreateLocalFileSystemStream(pUri->get_LocalPath().c_str(), dwFlags, ppStream);
  }
  return OpenThroughDataServices(pszUri, dwFlags, ppStream, pFactory, ppFactory);
}
