// Video frame grab: delivers a representative frame of a video as a picture.
#pragma once

#include <string>

#include "Helper/MediaTypeInfo.h"
#include "KVPicture.h"
#include "KVThumbnailTypes.h"

class CKVThumbnailExtractorDirectShow {
 public:
  // On success (KVExtractStatusSucceeded) *peSource is ORIGINAL and picture
  // holds the frame, its longer side lSize pixels (lSize <= 0 keeps its size).
  KVExtractStatus ExtractThumbnail(const std::wstring& wstrUri, const MetaData::CMediaTypeInfo& mediaType, LONG lSize,
                                   KVTHUMBNAIL_EXTRACT_SOURCE* peSource, KVPicturePtr& picture);
};
