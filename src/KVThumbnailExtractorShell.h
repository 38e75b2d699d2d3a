// Desktop shell: a thumbnail (or, when allowed, an icon) from the desktop's
// thumbnailers, made on a worker thread.
#pragma once

#include <string>

#include "Helper/MediaTypeInfo.h"
#include "KVPicture.h"
#include "KVThumbnailTypes.h"

class CKVThumbnailExtractorShell {
 public:
  // On success (KVExtractStatusSucceeded) *peSource is SHELL and picture holds
  // the bitmap.
  KVExtractStatus ExtractThumbnail(const std::wstring& wstrUri, const MetaData::CMediaTypeInfo& mediaType,
                                   LONG eThumbSize, KVTHUMBNAIL_EXTRACT_SOURCE* peSource, KVPicturePtr& picture,
                                   bool bAllowIcons, bool bAllowThumbnails);
};
