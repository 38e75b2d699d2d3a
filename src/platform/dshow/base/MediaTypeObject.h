// CMediaType: an AM_MEDIA_TYPE that owns its format block; copies are deep.
#pragma once

#include "platform/dshow/DShow.h"

class CMediaType : public AM_MEDIA_TYPE {
 public:
  // An empty type: every GUID GUID_NULL, no format.
  CMediaType();
  explicit CMediaType(const GUID* pMajorType);
  explicit CMediaType(const AM_MEDIA_TYPE& mt);
  CMediaType(const CMediaType& mt);
  CMediaType& operator=(const CMediaType& mt);
  CMediaType& operator=(const AM_MEDIA_TYPE& mt);
  ~CMediaType();

  // A deep copy of mt; E_OUTOFMEMORY leaves this type empty.
  HRESULT Set(const AM_MEDIA_TYPE& mt);

  bool IsValid() const { return majortype != GUID_NULL; }
  const GUID* Type() const { return &majortype; }
  const GUID* Subtype() const { return &subtype; }
  const GUID* FormatType() const { return &formattype; }
  void SetType(const GUID* pType) { majortype = *pType; }
  void SetSubtype(const GUID* pSubtype) { subtype = *pSubtype; }
  void SetFormatType(const GUID* pFormatType) { formattype = *pFormatType; }

  BYTE* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  // Replaces the format block by a copy of cb bytes at pFormat.
  bool SetFormat(const BYTE* pFormat, ULONG cb);
  // A zeroed format block of cb bytes; null when out of memory.
  BYTE* AllocFormatBuffer(ULONG cb);
  void ResetFormatBuffer();

  // Major type or format type left open.
  bool IsPartiallySpecified() const;
  // Every field that pPartial names (not GUID_NULL) equals this one's; when
  // it names a format type, the format blocks are equal byte for byte too.
  bool MatchesPartial(const CMediaType* pPartial) const;

  bool operator==(const CMediaType& other) const;

 private:
  void Clear();
};
