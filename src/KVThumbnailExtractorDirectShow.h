// Video frame grab: delivers a representative frame of a video as a picture,
// in the video's display shape. The video engine (the DirectShow and filter
// modules, and GStreamer with them) is loaded on the first grab.
#pragma once

#include <string>

#include "GDIPlusHelper.h"
#include "Helper/MediaTypeInfo.h"
#include "KVPicture.h"
#include "KVThumbnailTypes.h"

class CKVThumbnailExtractorDirectShow {
 public:
  virtual ~CKVThumbnailExtractorDirectShow() = default;

  // On success (KVExtractStatusSucceeded) *peSource is ORIGINAL and picture
  // holds the frame, its longer side lSize pixels (lSize <= 0 keeps its size).
  static KVExtractStatus ExtractThumbnail(const std::wstring& wstrUri, const MetaData::CMediaTypeInfo& mediaType,
                                          LONG lSize, KVTHUMBNAIL_EXTRACT_SOURCE* peSource, KVPicturePtr& picture);

  // The size of the thumbnail of a frame of W × H pixels whose display shape
  // is lAspectX : lAspectY. False when the frame is kept as it is (no size
  // asked and already of its display shape); lWidth or lHeight below 1 when
  // no thumbnail can be made.
  static bool ThumbnailSize(LONG lFrameWidth, LONG lFrameHeight, LONG lSize, LONG lAspectX, LONG lAspectY,
                            LONG& lWidth, LONG& lHeight);

 private:
  GDIPlusHelper::CGDIPlus m_gdiplus;
};
