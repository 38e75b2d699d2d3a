#include "KVThumbnailExtractorShell.h"

// The desktop thumbnailers are not part of this build yet: nothing is delivered.
KVExtractStatus CKVThumbnailExtractorShell::ExtractThumbnail(const std::wstring&, const MetaData::CMediaTypeInfo&,
                                                             LONG, KVTHUMBNAIL_EXTRACT_SOURCE*, KVPicturePtr&, bool,
                                                             bool) {
  return KVExtractStatusFailed;
}
