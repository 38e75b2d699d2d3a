/*
 * Grabs a video frame through the thumbnail generator made for the URI and media type. When
 * ThumbnailSize asks for it, the frame is redrawn with GDI+ into a 32-bit bitmap whose size gives
 * it its display shape. The DirectShow modules must be loaded before the generator is made.
 */
#include "KVThumbnailExtractorDirectShow.h"

#include <algorithm>
#include <boost/make_shared.hpp>

#include "ThumbnailGen/IThumbnailGen.h"
#include "logger/KVProfiledScope.h"
#include "platform/dshow/DShowModule.h"
#include "platform/gdiplus/GdiPlus.h"

bool CKVThumbnailExtractorDirectShow::ThumbnailSize(LONG lFrameWidth, LONG lFrameHeight, LONG lSize, LONG lAspectX,
                                                    LONG lAspectY, LONG& lWidth, LONG& lHeight) {
  lWidth = lFrameWidth;
  lHeight = lFrameHeight;
  // The products are taken in 64 bits so large frames cannot overflow; a 640 × 480 frame of aspect
  // 4:3 gives 1920 on both sides and is kept as it is.
  if (lSize <= 0 && static_cast<LONGLONG>(lFrameWidth) * lAspectY == static_cast<LONGLONG>(lFrameHeight) * lAspectX)
    return false;
  const LONGLONG llEdge = lSize == 0 ? std::max(lFrameWidth, lFrameHeight) : lSize;
  const ULONG ulMax = std::max(static_cast<ULONG>(lAspectX), static_cast<ULONG>(lAspectY));
  if (ulMax == 0) {
    lWidth = lHeight = 0;
    return true;
  }
  // The longer display side gets the edge. A 720 × 480 frame of aspect 16:9 with lSize 0 has edge
  // 720 and becomes 720 × 405; with lSize 160 it becomes 160 × 90.
  lWidth = static_cast<LONG>(llEdge * lAspectX / static_cast<LONGLONG>(ulMax));
  lHeight = static_cast<LONG>(llEdge * lAspectY / static_cast<LONGLONG>(ulMax));
  return true;
}

KVExtractStatus CKVThumbnailExtractorDirectShow::ExtractThumbnail(const std::wstring& wstrUri,
                                                                  const MetaData::CMediaTypeInfo& mediaType,
                                                                  LONG lSize, KVTHUMBNAIL_EXTRACT_SOURCE* peSource,
                                                                  KVPicturePtr& picture) {
  KV_PROFILE_SCOPE();
  if (FAILED(LoadDirectShowModules())) return KVExtractStatusFailed;
  const std::unique_ptr<IThumbnailGen> pThumbnailGen = CreateThumbnailGen(wstrUri, mediaType);
  if (!pThumbnailGen) return KVExtractStatusFailed;
  CBitmapGrabber::BitmapPtr pFrame;
  LONG lAspectX = 0;
  LONG lAspectY = 0;
  if (!pThumbnailGen->Generate(false, pFrame, &lAspectX, &lAspectY) || !pFrame || pFrame->GetLastStatus() != Gdiplus::Ok)
    return KVExtractStatusFailed;
  LONG lWidth = 0;
  LONG lHeight = 0;
  KVPicturePtr pResult = pFrame;
  const auto lFrameWidth = static_cast<LONG>(pFrame->GetWidth());
  const auto lFrameHeight = static_cast<LONG>(pFrame->GetHeight());
  if (ThumbnailSize(lFrameWidth, lFrameHeight, lSize, lAspectX, lAspectY, lWidth, lHeight)) {
    // Sizes below one, such as the zeros an aspect of 0:0 gives, are refused before any bitmap is
    // made.
    if (lWidth < 1 || lHeight < 1) return KVExtractStatusFailed;
    auto pScaled = boost::make_shared<Gdiplus::Bitmap>(lWidth, lHeight, Gdiplus::PixelFormat32bppRGB);
    Gdiplus::Graphics graphics(pScaled.get());
    graphics.DrawImage(pFrame.get(), Gdiplus::Rect(0, 0, lWidth, lHeight), 0, 0, lFrameWidth, lFrameHeight,
                       Gdiplus::UnitPixel);
    if (graphics.GetLastStatus() != Gdiplus::Ok) return KVExtractStatusFailed;
    pResult = pScaled;
  }
  if (pResult->GetLastStatus() != Gdiplus::Ok) return KVExtractStatusFailed;
  if (peSource) *peSource = KVTHUMBNAIL_EXTRACT_SOURCE_ORIGINAL;
  picture = pResult;
  return KVExtractStatusSucceeded;
}
