// CMediaSample: one buffer of the bridge handed to a pin of another kind of
// filter as an IMediaSample. The buffer stays mapped while the sample lives;
// raw video rows with padding are packed into a copy, so a sample of 32-bit
// video is always width * 4 bytes a row.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <vector>

#include "platform/com/Com.h"
#include "platform/dshow/DShow.h"

class CMediaSample : public IMediaSample, public CComObjectRootEx {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) { return QueryInterfaceFor<IMediaSample>(this, riid, ppv); }
  void FinalRelease();

  // pVideoInfo (may be null) describes raw video; pmtNew (may be null) is
  // the type that starts with this sample; the times are converted with the
  // segment into 100-ns stream time.
  static HRESULT Create(GstBuffer* pBuffer, const GstVideoInfo* pVideoInfo, const GstSegment& segment,
                        const AM_MEDIA_TYPE* pmtNew, IMediaSample** ppSample);

  HRESULT GetPointer(BYTE** ppBuffer) override;
  LONG GetSize() override { return static_cast<LONG>(m_cbData); }
  HRESULT GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  HRESULT IsSyncPoint() override;
  HRESULT IsPreroll() override { return S_FALSE; }
  LONG GetActualDataLength() override { return static_cast<LONG>(m_cbData); }
  HRESULT GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
  HRESULT IsDiscontinuity() override;

 private:
  HRESULT Attach(GstBuffer* pBuffer, const GstVideoInfo* pVideoInfo);

  GstBuffer* m_pBuffer = nullptr;
  GstMapInfo m_map{};
  bool m_bMapped = false;
  std::vector<BYTE> m_packed;
  BYTE* m_pData = nullptr;
  size_t m_cbData = 0;
  GstClockTime m_start = GST_CLOCK_TIME_NONE;
  GstClockTime m_stop = GST_CLOCK_TIME_NONE;
  AM_MEDIA_TYPE* m_pmtNew = nullptr;
};
