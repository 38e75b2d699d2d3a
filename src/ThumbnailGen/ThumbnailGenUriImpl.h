// CThumbnailGenUriImpl: the frame of a video named by a URI, made by one
// bitmap grabber for one call.
#pragma once

#include "ThumbnailGen/IThumbnailGen.h"

class CThumbnailGenUriImpl : public IThumbnailGen {
 public:
  CThumbnailGenUriImpl(const std::wstring& strUri, const MetaData::CMediaTypeInfo& mediaType)
      : m_strUri(strUri), m_mediaType(mediaType) {}

  void SetStartPosition(LONGLONG llStart) override { m_llStart = llStart; }
  void SetStopPosition(LONGLONG llStop) override { m_llStop = llStop; }
  bool Generate(bool bAcceptFirst, CBitmapGrabber::BitmapPtr& pBitmap, LONG* plAspectX, LONG* plAspectY) override {
    return m_grabber.GrabBitmap(m_strUri, m_mediaType, m_llStart, bAcceptFirst, pBitmap, plAspectX, plAspectY);
  }

 private:
  CBitmapGrabber m_grabber;
  std::wstring m_strUri;
  MetaData::CMediaTypeInfo m_mediaType;
  LONGLONG m_llStart = 0;
  LONGLONG m_llStop = 0;
};
