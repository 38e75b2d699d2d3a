// The extractor's interfaces, as clients of the component see them.
#pragma once

#include "KVThumbnailTypes.h"
#include "platform/com/Stream.h"
#include "platform/com/Unknown.h"

// {6B1F0D52-3C4A-4E8B-9A57-1D2C3E4F5A61}
inline constexpr IID IID_IKVThumbnailIconExtractor{
    0x6B1F0D52, 0x3C4A, 0x4E8B, {0x9A, 0x57, 0x1D, 0x2C, 0x3E, 0x4F, 0x5A, 0x61}};
// {6B1F0D53-3C4A-4E8B-9A57-1D2C3E4F5A61}
inline constexpr IID IID_IKVThumbnailIconExtractor_old{
    0x6B1F0D53, 0x3C4A, 0x4E8B, {0x9A, 0x57, 0x1D, 0x2C, 0x3E, 0x4F, 0x5A, 0x61}};
// {6B1F0D50-3C4A-4E8B-9A57-1D2C3E4F5A61}
inline constexpr CLSID CLSID_KVThumbnailIconExtractor{
    0x6B1F0D50, 0x3C4A, 0x4E8B, {0x9A, 0x57, 0x1D, 0x2C, 0x3E, 0x4F, 0x5A, 0x61}};

// With IUnknown's three methods this interface has five, the count registered for its proxy.
struct IKVThumbnailIconExtractor : IUnknown {
  static constexpr const IID& kIID = IID_IKVThumbnailIconExtractor;
  virtual HRESULT ExtractThumbnail(BSTR bstrUri, BSTR bstrMediaType, LONG lSize, LONG lFormat,
                                   IStream** ppStream) = 0;
  // Takes the same inputs as ExtractThumbnail plus a KVTHUMBNAIL_EXTRACT_SOURCE pointer placed
  // before the stream out-parameter.
  virtual HRESULT ExtractThumbnailWithSource(BSTR bstrUri, BSTR bstrMediaType, LONG lSize, LONG lFormat,
                                             KVTHUMBNAIL_EXTRACT_SOURCE* peSource, IStream** ppStream) = 0;

 protected:
  // The destructor is protected and non-virtual, so callers can't delete through the interface and
  // end its lifetime with Release.
  ~IKVThumbnailIconExtractor() = default;
};

// Has its own IID and only ExtractThumbnail, which makes four methods with IUnknown's; that is the
// count registered for it.
struct IKVThumbnailIconExtractor_old : IUnknown {
  static constexpr const IID& kIID = IID_IKVThumbnailIconExtractor_old;
  virtual HRESULT ExtractThumbnail(BSTR bstrUri, BSTR bstrMediaType, LONG lSize, LONG lFormat,
                                   IStream** ppStream) = 0;

 protected:
  ~IKVThumbnailIconExtractor_old() = default;
};
