// Metadata cover art: a picture stored in the file's metadata (or named by it),
// made into a thumbnail by the image-processing extractor.
#pragma once

#include "Helper/MediaTypeInfo.h"
#include "KVThumbnailTypes.h"
#include "platform/com/Stream.h"

class CKVThumbnailExtractorNMD {
 public:
  // On success *ppStream holds the encoded thumbnail and *peSource is
  // METADATA_DIRECT or METADATA_URI.
  static HRESULT ExtractThumbnail(BSTR bstrOriginalUri, const MetaData::CMediaTypeInfo* pMediaType, LONG eThumbSize,
                                  double dblQuality, bool bAllowSmallerThumbnails, LONG eFormat,
                                  KVTHUMBNAIL_EXTRACT_SOURCE* peSource, IStream** ppStream);
};
