/*
 * Implements the module's reader. OpenStream parses the whole ASF header into a vector of
 * SWMAttribute, and both header-info calls answer from that vector under the object's own lock. An
 * attribute's index is its position among the entries with the same stream number, counted in
 * vector order. GetAttributeIndices and AttributeAt count the same way and both stop at the WORD
 * maximum, so an index one of them hands out names the same entry in the other. m_bOpen holds the
 * queries back until the first successful open.
 */
#include "platform/wmf/module/SyncReader.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <new>

HRESULT CWMSyncReader::OpenStream(IStream* pStream) {
  if (!pStream) return E_INVALIDARG;
  std::vector<SWMAttribute> vecAttributes;
  try {
    // Parsing happens outside the lock, so queries keep answering from the previous content
    // meanwhile; a failed open leaves that content in place.
    const HRESULT hr = CAsfHeaderAttributes::Read(pStream, vecAttributes);
    if (FAILED(hr)) return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    // Any other exception raised while parsing is reported as content that is not ASF.
    return WMF_E_INVALID_DATA;
  }
  // The reader object itself serves as the lock.
  std::lock_guard<CWMSyncReader> guard(*this);
  m_vecAttributes = std::move(vecAttributes);
  m_bOpen = true;
  return S_OK;
}

HRESULT CWMSyncReader::GetAttributeIndices(WORD wStreamNum, LPCWSTR pwszName, WORD* pwLangIndex, WORD* pwIndices,
                                           WORD* pwCount) {
  if (!pwszName || !pwCount) return E_INVALIDARG;
  std::lock_guard<CWMSyncReader> guard(*this);
  if (!m_bOpen) return E_UNEXPECTED;
  std::vector<WORD> vecFound;
  WORD wIndex = 0;
  for (const SWMAttribute& attribute : m_vecAttributes) {
    if (attribute.wStreamNum != wStreamNum) continue;
    // For example, entries A (stream 0), B (stream 1) and A (stream 0), asked for stream 0 and
    // name A, give the indices 0 and 1, because B is not counted.
    if (attribute.strName == pwszName && (!pwLangIndex || attribute.wLangIndex == *pwLangIndex))
      vecFound.push_back(wIndex);
    // Indices are WORDs: attributes beyond them cannot be named.
    if (wIndex == std::numeric_limits<WORD>::max()) break;
    ++wIndex;
  }
  // The count is set before the buffer is checked, so a caller learns the size it needs either
  // way.
  const WORD wBufferSize = *pwCount;
  *pwCount = static_cast<WORD>(vecFound.size());
  if (!pwIndices) return S_OK;
  // For example, a buffer of 2 with three matches sets *pwCount to 3 and returns
  // WMF_E_BUFFER_TOO_SMALL.
  if (wBufferSize < vecFound.size()) return WMF_E_BUFFER_TOO_SMALL;
  std::copy(vecFound.begin(), vecFound.end(), pwIndices);
  return S_OK;
}

HRESULT CWMSyncReader::GetAttributeByIndexEx(WORD wStreamNum, WORD wIndex, LPWSTR pwszName, WORD* pwNameLen,
                                             WMT_ATTR_DATATYPE* pType, WORD* pwLangIndex, BYTE* pValue,
                                             DWORD* pdwDataLength) {
  if (!pwNameLen || !pType || !pdwDataLength) return E_INVALIDARG;
  std::lock_guard<CWMSyncReader> guard(*this);
  if (!m_bOpen) return E_UNEXPECTED;
  const SWMAttribute* pAttribute = AttributeAt(wStreamNum, wIndex);
  if (!pAttribute) return E_INVALIDARG;
  // ASF names are at most 32767 characters: the length with its NUL fits.
  const size_t cchName = std::min<size_t>(pAttribute->strName.size() + 1, std::numeric_limits<WORD>::max());
  const size_t cbValue = pAttribute->vecValue.size();
  const WORD wNameBuffer = *pwNameLen;
  const DWORD dwValueBuffer = *pdwDataLength;
  *pwNameLen = static_cast<WORD>(cchName);
  *pdwDataLength = static_cast<DWORD>(cbValue);
  *pType = pAttribute->eType;
  if (pwLangIndex) *pwLangIndex = pAttribute->wLangIndex;
  // The sizes and the type are already set when a buffer is too small, and nothing has been
  // copied: a name buffer of 5 for "Title" fails and reports 6.
  if ((pwszName && wNameBuffer < cchName) || (pValue && dwValueBuffer < cbValue)) return WMF_E_BUFFER_TOO_SMALL;
  if (pwszName) {
    // cchName - 1 characters are copied and the NUL is written separately, which also covers a
    // name cut off at the WORD limit.
    std::copy_n(pAttribute->strName.c_str(), cchName - 1, pwszName);
    pwszName[cchName - 1] = L'\0';
  }
  if (pValue) std::copy(pAttribute->vecValue.begin(), pAttribute->vecValue.end(), pValue);
  return S_OK;
}

const SWMAttribute* CWMSyncReader::AttributeAt(WORD wStreamNum, WORD wIndex) const {
  WORD wCurrent = 0;
  for (const SWMAttribute& attribute : m_vecAttributes) {
    if (attribute.wStreamNum != wStreamNum) continue;
    if (wCurrent == wIndex) return &attribute;
    // Counting stops at the same limit as in GetAttributeIndices.
    if (wCurrent == std::numeric_limits<WORD>::max()) break;
    ++wCurrent;
  }
  return nullptr;
}

HRESULT CreateWMSyncReader(IWMSyncReader** ppSyncReader) {
  if (!ppSyncReader) return E_POINTER;
  *ppSyncReader = nullptr;
  CComObject<CWMSyncReader>* pObject = nullptr;
  const HRESULT hr = CComObject<CWMSyncReader>::CreateInstance(&pObject);
  if (FAILED(hr)) return hr;
  // pReader holds a reference to the new object, and Detach passes it to the caller without a
  // Release.
  CComPtr<IWMSyncReader> pReader(pObject);
  *ppSyncReader = pReader.Detach();
  return S_OK;
}
