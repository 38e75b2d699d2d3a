// IThumbnailGen: makes the representative frame of one video (not a
// component interface). CreateThumbnailGen gives the implementation for a
// URI and its media type.
#pragma once

#include <memory>
#include <string>

#include "Helper/MediaTypeInfo.h"
#include "ThumbnailGen/BitmapGrabber.h"

class IThumbnailGen {
 public:
  virtual ~IThumbnailGen() = default;
  // Position of the first frame to take (100 ns); 0 by default.
  virtual void SetStartPosition(LONGLONG llStart) = 0;
  // Kept, but the grab does not read it.
  virtual void SetStopPosition(LONGLONG llStop) = 0;
  // The frame and its display aspect; false when there is none.
  virtual bool Generate(bool bAcceptFirst, CBitmapGrabber::BitmapPtr& pBitmap, LONG* plAspectX, LONG* plAspectY) = 0;
};

// Null when the URI text is empty.
std::unique_ptr<IThumbnailGen> CreateThumbnailGen(const std::wstring& strUri, const MetaData::CMediaTypeInfo& mediaType);
