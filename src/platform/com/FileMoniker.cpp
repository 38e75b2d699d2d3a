/*
 * Gives a file moniker its display name, its equality test and its creation. The display name is
 * the stored path, copied into memory that the caller frees with CoTaskMemFree. IsEqual reads the
 * other moniker's name through DisplayNameOf and compares text, so monikers of any class can
 * match. CreateFileMoniker sets the path before handing out the object.
 */
#include "platform/com/FileMoniker.h"

#include <cwchar>
#include <new>

#include "platform/com/ComObject.h"

HRESULT CFileMoniker::GetDisplayName(LPOLESTR* ppszDisplayName) {
  if (!ppszDisplayName) return E_POINTER;
  // The count includes the terminator, so the copy below carries the NUL too: "a/b" gives 4
  // characters.
  const std::size_t cch = m_strPath.size() + 1;
  *ppszDisplayName = static_cast<LPOLESTR>(CoTaskMemAlloc(cch * sizeof(OLECHAR)));
  if (!*ppszDisplayName) return E_OUTOFMEMORY;
  std::wmemcpy(*ppszDisplayName, m_strPath.c_str(), cch);
  return S_OK;
}

HRESULT CFileMoniker::IsEqual(IMoniker* pmkOther) {
  if (!pmkOther) return E_INVALIDARG;
  try {
    // A moniker whose name can't be read yields an empty string, which matches only an empty path.
    return DisplayNameOf(pmkOther) == m_strPath ? S_OK : S_FALSE;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

std::wstring CFileMoniker::DisplayNameOf(IMoniker* pmk) {
  LPOLESTR psz = nullptr;
  if (!pmk || FAILED(pmk->GetDisplayName(&psz)) || !psz) return std::wstring();
  std::wstring name(psz);
  CoTaskMemFree(psz);
  return name;
}

HRESULT CreateFileMoniker(LPCOLESTR lpszPathName, IMoniker** ppmk) {
  if (!ppmk) return E_POINTER;
  *ppmk = nullptr;
  if (!lpszPathName) return E_INVALIDARG;
  try {
    CComObject<CFileMoniker>* pMoniker = nullptr;
    HRESULT hr = CComObject<CFileMoniker>::CreateInstance(&pMoniker);
    if (FAILED(hr)) return hr;
    // The reference is taken before the path is assigned, so a throwing assignment can destroy the
    // object through Release; on success this reference passes to the caller.
    pMoniker->AddRef();
    try {
      pMoniker->m_strPath = lpszPathName;
    } catch (...) {
      pMoniker->Release();
      throw;
    }
    *ppmk = pMoniker;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
