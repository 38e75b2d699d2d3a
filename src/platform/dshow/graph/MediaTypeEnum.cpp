/*
 * Enumerates media types that the object owns. Create takes over the vector and frees it when it
 * cannot build the enumerator. Next hands out fresh copies, and FinalRelease deletes the
 * originals.
 */
#include "platform/dshow/graph/MediaTypeEnum.h"

#include "platform/dshow/MediaType.h"

void CMediaTypeEnum::FinalRelease() {
  for (AM_MEDIA_TYPE* pmt : m_types) DeleteMediaType(pmt);
  m_types.clear();
}

HRESULT CMediaTypeEnum::Create(std::vector<AM_MEDIA_TYPE*> types, IEnumMediaTypes** ppEnum) {
  if (!ppEnum) {
    // Ownership came in with the vector, so the types are freed on every failure path.
    for (AM_MEDIA_TYPE* pmt : types) DeleteMediaType(pmt);
    return E_POINTER;
  }
  *ppEnum = nullptr;
  CComObject<CMediaTypeEnum>* p = nullptr;
  HRESULT hr = CComObject<CMediaTypeEnum>::CreateInstance(&p);
  if (FAILED(hr)) {
    for (AM_MEDIA_TYPE* pmt : types) DeleteMediaType(pmt);
    return hr;
  }
  p->m_types = std::move(types);
  p->AddRef();
  *ppEnum = p;
  return S_OK;
}

HRESULT CMediaTypeEnum::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) {
  if (!ppMediaTypes) return E_POINTER;
  std::lock_guard lock(*this);
  ULONG n = 0;
  for (; n < cMediaTypes && m_nPos < m_types.size(); ++n, ++m_nPos) {
    ppMediaTypes[n] = CreateMediaType(m_types[m_nPos]);
    // A failed copy stops the fetch early. Both n and the position stop before that type, so it is
    // offered again on the next call.
    if (!ppMediaTypes[n]) break;
  }
  if (pcFetched) *pcFetched = n;
  return n == cMediaTypes ? S_OK : S_FALSE;
}

HRESULT CMediaTypeEnum::Skip(ULONG cMediaTypes) {
  std::lock_guard lock(*this);
  m_nPos = std::min<size_t>(m_nPos + cMediaTypes, m_types.size());
  return m_nPos < m_types.size() ? S_OK : S_FALSE;
}

HRESULT CMediaTypeEnum::Reset() {
  std::lock_guard lock(*this);
  m_nPos = 0;
  return S_OK;
}

HRESULT CMediaTypeEnum::Clone(IEnumMediaTypes** ppEnum) {
  std::lock_guard lock(*this);
  std::vector<AM_MEDIA_TYPE*> copies;
  for (AM_MEDIA_TYPE* pmt : m_types)
    if (AM_MEDIA_TYPE* pCopy = CreateMediaType(pmt)) copies.push_back(pCopy);
  return Create(std::move(copies), ppEnum);
}
