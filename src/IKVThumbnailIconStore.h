// The thumbnail store's interface, as clients of the component see it, with
// the store's class id, its thumbnail sizes and thumbnail states.
#pragma once

#include "KVThumbnailTypes.h"
#include "platform/com/Stream.h"
#include "platform/com/Unknown.h"

// {6B1F0D54-3C4A-4E8B-9A57-1D2C3E4F5A61}; also the proxy/stub class id.
inline constexpr IID IID_IKVThumbnailIconStore{
    0x6B1F0D54, 0x3C4A, 0x4E8B, {0x9A, 0x57, 0x1D, 0x2C, 0x3E, 0x4F, 0x5A, 0x61}};
// {6B1F0D51-3C4A-4E8B-9A57-1D2C3E4F5A61}
inline constexpr CLSID CLSID_KVThumbnailIconStore{
    0x6B1F0D51, 0x3C4A, 0x4E8B, {0x9A, 0x57, 0x1D, 0x2C, 0x3E, 0x4F, 0x5A, 0x61}};

// Edge length of a thumbnail in pixels; a 16-bit enumeration on the
// interface. Each size has its own folder in a store.
enum KVTHUMBNAIL_SIZE : SHORT {
  KVTHUMBNAIL_SIZE_SMALL = 64,    // "small"
  KVTHUMBNAIL_SIZE_NORMAL = 128,  // "normal"
  KVTHUMBNAIL_SIZE_LARGE = 256,   // "large"
};

// The state of a cached thumbnail (value 2 is never produced).
enum KVTHUMBNAIL_STATE : LONG {
  KVTHUMBNAIL_STATE_UNCHECKED = 0,  // a thumbnail exists; the source's age could not be checked
  KVTHUMBNAIL_STATE_NONE = 1,       // no usable thumbnail
  KVTHUMBNAIL_STATE_OUTDATED = 3,   // a thumbnail exists, but the source changed after it was made
  KVTHUMBNAIL_STATE_FAILED = 4,     // extraction failed and the source has not changed since
  KVTHUMBNAIL_STATE_VALID = 5,      // a thumbnail exists and is not older than the source
};

// bstrOrginalUri: the source media file (a file URI or a plain path), used as
// the cache key exactly as given. bstrSoftware: null or empty for the shared
// store, else the name of a private store (a single plain folder name).
struct IKVThumbnailIconStore : IUnknown {
  static constexpr const IID& kIID = IID_IKVThumbnailIconStore;
  virtual HRESULT GetThumbnailState(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                    LONG* plState) = 0;
  virtual HRESULT GetThumbnailUri(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                  VARIANT_BOOL bExtractIfMissing, BSTR* pbstrThumbnailUri) = 0;
  virtual HRESULT LoadThumbnail(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                IStream** ppStream) = 0;
  virtual HRESULT ExtractAndLoadThumbnail(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                          IStream** ppStream) = 0;
  virtual HRESULT SaveThumbnail(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                IStream* pStream) = 0;
  // plReserved is never written.
  virtual HRESULT DeleteThumbnail(BSTR bstrOrginalUri, BSTR bstrSoftware, KVTHUMBNAIL_SIZE eSize,
                                  LONG* plReserved) = 0;

 protected:
  ~IKVThumbnailIconStore() = default;
};
