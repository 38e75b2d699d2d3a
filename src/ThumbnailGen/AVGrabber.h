// AVGrabber: the renderer filter at the end of the thumbnail graph. It has
// one input pin that accepts 32-bit RGB video and holds every sample back
// until its owner lets one through with GrabNext; the sample then goes to
// the owner's callback on the streaming thread. So the decoder never runs
// ahead of the owner, who can judge a frame, seek and ask for the next.
// Never registered; class id GUID_NULL; added to graphs as "AV Grabber".
#pragma once

#include <memory>

#include "ThumbnailGen/AVGrabberInputPin.h"
#include "ThumbnailGen/IAVGrabberCallback.h"
#include "platform/dshow/base/AMEvent.h"
#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/base/CritSec.h"
#include "platform/dshow/base/MediaTypeObject.h"
#include "platform/dshow/base/RendererPosPassThru.h"

class AVGrabber : public CBaseFilter {
 public:
  // Made with no reference; *phr is E_OUTOFMEMORY when an event or the pin
  // could not be made.
  AVGrabber(LPCWSTR pszObjectName, IUnknown* pOuter, HRESULT* phr);
  ~AVGrabber() override;

  // IMediaSeeking comes from the position pass-through.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  // Releases a waiting sample before it takes the filter lock.
  HRESULT Stop() override;

  // The receiver of the samples, or none; holds a reference.
  HRESULT SetCallback(IAVGrabberCallback* pCallback);
  // pAltSubtype: a second subtype the pin offers and accepts, or null.
  HRESULT SetAcceptedMediaType(const CMediaType* pmt, const GUID* pAltSubtype);
  // VFW_E_NOT_CONNECTED before the pin is connected.
  HRESULT GetConnectedMediaType(CMediaType* pmt);
  // Lets one waiting (or the next) sample through.
  HRESULT GrabNext();

 private:
  friend class AVGrabberInputPin;

  // Called by the pin with the receive lock held.
  HRESULT DeliverSample(IMediaSample* pSample);

  CAMEvent m_evGrab;
  CMediaType m_mtAccepted;
  GUID m_guidAltSubtype = GUID_NULL;
  IAVGrabberCallback* m_pCallback = nullptr;
  CCritSec m_csFilter;
  CCritSec m_csReceive;
  std::shared_ptr<CRendererPosPassThru> m_pPosition;
  std::shared_ptr<AVGrabberInputPin> m_pPin;
};
