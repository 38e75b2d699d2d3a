#include "KVThumbnailExtractorDirectShow.h"

// The video engine is not part of this build yet: no frame is ever delivered.
KVExtractStatus CKVThumbnailExtractorDirectShow::ExtractThumbnail(const std::wstring&, const MetaData::CMediaTypeInfo&,
                                                                  LONG, KVTHUMBNAIL_EXTRACT_SOURCE*, KVPicturePtr&) {
  return KVExtractStatusFailed;
}
