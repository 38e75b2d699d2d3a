/*
 * Keeps an AM_MEDIA_TYPE's format block owned by the object. Every copy goes through Set, which
 * frees the current block before copying, and the destructor frees it, so two CMediaType objects
 * do not share one block. Format buffers come from CoTaskMemAlloc and are zeroed before use.
 */
#include "platform/dshow/base/MediaTypeObject.h"

#include <cstring>

#include "platform/dshow/MediaType.h"

namespace {

// The value every constructor starts from and Clear returns to: all GUIDs are GUID_NULL, there is
// no format, and samples are fixed-size at 1 byte.
AM_MEDIA_TYPE EmptyType() {
  AM_MEDIA_TYPE mt{};
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = 1;
  return mt;
}

}  // namespace

CMediaType::CMediaType() : AM_MEDIA_TYPE(EmptyType()) {}

CMediaType::CMediaType(const GUID* pMajorType) : CMediaType() { majortype = *pMajorType; }

CMediaType::CMediaType(const AM_MEDIA_TYPE& mt) : CMediaType() { Set(mt); }

CMediaType::CMediaType(const CMediaType& mt) : CMediaType() { Set(mt); }

CMediaType& CMediaType::operator=(const CMediaType& mt) {
  if (this != &mt) Set(mt);
  return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt) {
  if (this != &mt) Set(mt);
  return *this;
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& mt) {
  if (&mt == this) return S_OK;
  FreeMediaType(*this);
  const HRESULT hr = CopyMediaType(this, &mt);
  if (FAILED(hr)) Clear();
  return hr;
}

void CMediaType::Clear() {
  FreeMediaType(*this);
  // Only the AM_MEDIA_TYPE part is overwritten, after its block has been freed, so no stale
  // pbFormat survives.
  static_cast<AM_MEDIA_TYPE&>(*this) = EmptyType();
}

bool CMediaType::SetFormat(const BYTE* pFormat, ULONG cb) {
  BYTE* pBuffer = AllocFormatBuffer(cb);
  // With cb 0 the block is just dropped, pFormat is not read, and the call succeeds.
  if (cb != 0 && !pBuffer) return false;
  if (cb != 0) std::memcpy(pBuffer, pFormat, cb);
  return true;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG cb) {
  ResetFormatBuffer();
  if (cb == 0) return nullptr;
  pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(cb));
  if (!pbFormat) return nullptr;
  std::memset(pbFormat, 0, cb);
  cbFormat = cb;
  return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
  if (pbFormat) CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

bool CMediaType::IsPartiallySpecified() const { return majortype == GUID_NULL || formattype == GUID_NULL; }

bool CMediaType::MatchesPartial(const CMediaType* pPartial) const {
  // For example, a partial type that names only a major type matches every type of that major
  // type, whatever its subtype and format.
  if (pPartial->majortype != GUID_NULL && majortype != pPartial->majortype) return false;
  if (pPartial->subtype != GUID_NULL && subtype != pPartial->subtype) return false;
  if (pPartial->formattype == GUID_NULL) return true;
  if (formattype != pPartial->formattype || cbFormat != pPartial->cbFormat) return false;
  return cbFormat == 0 || std::memcmp(pbFormat, pPartial->pbFormat, cbFormat) == 0;
}

bool CMediaType::operator==(const CMediaType& other) const { return MediaTypesEqual(*this, other); }
