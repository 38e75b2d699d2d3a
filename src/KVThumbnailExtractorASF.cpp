#include "KVThumbnailExtractorASF.h"

// The Windows Media reader is not part of this build yet: nothing is delivered.
KVExtractStatus CKVThumbnailExtractorASF::ExtractThumbnail(const std::wstring&, const MetaData::CMediaTypeInfo&, LONG,
                                                           KVTHUMBNAIL_EXTRACT_SOURCE*, KVPicturePtr&) {
  return KVExtractStatusFailed;
}
