// Windows Media album art: the picture the player keeps beside a Windows Media
// file, found through the file's collection id.
#pragma once

#include <string>

#include "Helper/MediaTypeInfo.h"
#include "KVPicture.h"
#include "KVThumbnailTypes.h"

class CKVThumbnailExtractorASF {
 public:
  // On success (KVExtractStatusSucceeded) *peSource is METADATA_URI and
  // picture holds the album art.
  KVExtractStatus ExtractThumbnail(const std::wstring& wstrOriginalUri, const MetaData::CMediaTypeInfo& mediaType,
                                   LONG eThumbSize, KVTHUMBNAIL_EXTRACT_SOURCE* peSource, KVPicturePtr& picture);
};
