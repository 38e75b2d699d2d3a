#include "Toolkit/KVFoundation/KVFStreams.h"

#include <string>
#include <string_view>

#include "platform/system/TextConversion.h"
#include "Toolkit/KVFoundation/LocalFileSystemStream.h"
#include "Toolkit/KVFoundation/MemoryStream.h"
#include "family/DataServices/VUDAUriAccessFactory.h"
#include "logger/KVCheckedSteps.h"

namespace {

bool HasReadOrWrite(DWORD dwFlags) { return dwFlags & (KVF_CREATESTREAM_READ | KVF_CREATESTREAM_WRITE); }

wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool EqualsAsciiNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool IsAsciiAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The length of the URI's scheme, 0 when the text has none (a plain path). A
// single letter is no scheme, so that drive-letter paths stay paths.
size_t SchemeLength(std::wstring_view strUri) {
  if (strUri.empty() || !IsAsciiAlpha(strUri[0])) return 0;
  for (size_t i = 1; i < strUri.size(); ++i) {
    const wchar_t c = strUri[i];
    if (c == L':') return i >= 2 ? i : 0;
    if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != L'+' && c != L'-' && c != L'.') return 0;
  }
  return 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX sequences to bytes; a "%" that starts no such sequence stays as it is.
std::string PercentDecode(std::string_view strText) {
  std::string out;
  out.reserve(strText.size());
  for (size_t i = 0; i < strText.size(); ++i) {
    if (strText[i] == '%' && i + 2 < strText.size() && HexValue(strText[i + 1]) >= 0 &&
        HexValue(strText[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(strText[i + 1]) * 16 + HexValue(strText[i + 2]));
      i += 2;
    } else {
      out += strText[i];
    }
  }
  return out;
}

// The local path that pszUri names: a plain path names itself; a file URI
// whose host is empty or "localhost" names its percent-decoded path. False
// for anything else. The URI model takes this over once it serves here.
bool LocalPathOfUri(std::wstring_view strUri, std::wstring& strPath) {
  const size_t cchScheme = SchemeLength(strUri);
  if (cchScheme == 0) {
    strPath = strUri;
    return true;
  }
  if (!EqualsAsciiNoCase(strUri.substr(0, cchScheme), L"file")) return false;
  std::wstring_view rest = strUri.substr(cchScheme + 1);
  rest = rest.substr(0, rest.find_first_of(L"?#"));
  if (rest.starts_with(L"//")) {
    const size_t slash = rest.find(L'/', 2);
    if (slash == std::wstring_view::npos) return false;
    const std::wstring_view host = rest.substr(2, slash - 2);
    if (!host.empty() && !EqualsAsciiNoCase(host, L"localhost")) return false;
    rest = rest.substr(slash);
  }
  if (!rest.starts_with(L'/')) return false;
  const std::string strNative = PercentDecode(Utf8FromWide(rest));
  if (strNative.find('\0') != std::string::npos) return false;
  strPath = WideFromUtf8(strNative);
  return true;
}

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
  if (accessor.v.vt == VT_UNKNOWN) pAccessor = accessor.v.punkVal;
  if (accessor.v.vt == VT_DISPATCH) pAccessor = accessor.v.pdispVal;
  KV_CHECK_EXPR(hr, pAccessor ? S_OK : E_FAIL);
  DWORD dwShare = 0;
  if (dwFlags & KVF_CREATESTREAM_SHARE_READ) dwShare |= VUDA_SHARE_READ;
  if (dwFlags & KVF_CREATESTREAM_SHARE_WRITE) dwShare |= VUDA_SHARE_WRITE;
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
  if (pFactory) pFactory->QueryInterface(IVUDAUriAccessFactory::kIID, reinterpret_cast<void**>(&pUriAccessFactory));
  if (!pUriAccessFactory) KV_CHECK_CALL(hr, CreateVUDAUriAccessFactory(&pUriAccessFactory));
  hr = OpenWithFactory(pUriAccessFactory, pszUri, dwFlags, ppStream);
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
  CComPtr<IStream> pStream(pObject);
  KV_CHECK_CALL(hr, pObject->Open(pszPath, dwFlags));
  *ppStream = pStream.Detach();
  return S_OK;
}

HRESULT KVFCreateStreamOnUri(const wchar_t* pszUri, DWORD dwFlags, IStream** ppStream, IUnknown* pFactory,
                             IUnknown** ppFactory) {
  HRESULT hr = S_OK;
  if (!pszUri || !*pszUri || !HasReadOrWrite(dwFlags)) hr = E_INVALIDARG;
  KV_CHECK_RETVAL(hr, ppStream);
  *ppStream = nullptr;
  if (ppFactory) *ppFactory = nullptr;
  if (FAILED(hr)) return hr;
  std::wstring strPath;
  if (LocalPathOfUri(pszUri, strPath) && !strPath.empty()) {
    return CreateLocalFileSystemStream(strPath.c_str(), dwFlags, ppStream);
  }
  return OpenThroughDataServices(pszUri, dwFlags, ppStream, pFactory, ppFactory);
}
