// CKVThumbnailIconExtractor: turns the URI of a media file into one encoded
// thumbnail. It finds out what the URI names, asks the per-source extractors
// in a fixed order and hands back the picture as a JPEG, PNG or BMP stream
// with the source that delivered it.
//
// Locking: none. Every call keeps its working state on its own stack, so one
// object serves many threads at once; only the reference count is shared.
#pragma once

#include <source_location>

#include "GDIPlusHelper.h"
#include "IKVThumbnailIconExtractor.h"
#include "platform/com/ObjectRoot.h"

class CKVThumbnailIconExtractor : public CComObjectRootEx,
                                  public IKVThumbnailIconExtractor,
                                  public IKVThumbnailIconExtractor_old {
 public:
  // Logs the process environment; fails with E_FAIL when GDI+ did not start.
  HRESULT FinalConstruct();

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IKVThumbnailIconExtractor, IKVThumbnailIconExtractor_old>(this, riid, ppv);
  }

  HRESULT ExtractThumbnail(BSTR bstrUri, BSTR bstrMediaType, LONG lSize, LONG lFormat, IStream** ppStream) override;
  HRESULT ExtractThumbnailWithSource(BSTR bstrUri, BSTR bstrMediaType, LONG lSize, LONG lFormat,
                                     KVTHUMBNAIL_EXTRACT_SOURCE* peSource, IStream** ppStream) override;

 private:
  HRESULT ExtractThumbnailWithSourceImpl(BSTR bstrUri, BSTR bstrMediaType, LONG lSize, LONG lFormat,
                                         KVTHUMBNAIL_EXTRACT_SOURCE* peSource, IStream** ppStream,
                                         const std::source_location& where);

  // Started with the object, stopped with it.
  GDIPlusHelper::CGDIPlus m_gdiplus;
};
