/*
 * Gives a URI-based thumbnail generator, or null for an empty URI.
 */
#include "ThumbnailGen/ThumbnailGenUriImpl.h"

std::unique_ptr<IThumbnailGen> CreateThumbnailGen(const std::wstring& strUri, const MetaData::CMediaTypeInfo& mediaType) {
  if (strUri.empty()) return nullptr;
  return std::make_unique<CThumbnailGenUriImpl>(strUri, mediaType);
}
