#include "KVThumbnailExtractorNMD.h"

// Cover art is not read yet: nothing is delivered.
HRESULT CKVThumbnailExtractorNMD::ExtractThumbnail(BSTR, const MetaData::CMediaTypeInfo*, LONG, double, bool, LONG,
                                                   KVTHUMBNAIL_EXTRACT_SOURCE*, IStream**) {
  return E_FAIL;
}
