// AVGrabberInputPin: the only pin of the grabber filter, "Input". It accepts
// uncompressed 32-bit RGB video of the filter's accepted type and holds each
// arriving sample back until the filter's owner lets one through (GrabNext);
// a flush or a stop releases a waiting sample unseen (S_FALSE).
//
// Locks: the filter lock is the pin lock; the receive lock is held for the
// whole of a Receive, which takes the filter lock to deliver. So nothing may
// wait for the receive lock while it holds the filter lock: BeginFlush and
// the filter's Stop release a waiting Receive (ReleaseReceive) with the
// filter lock not held.
#pragma once

#include "platform/dshow/base/AMEvent.h"
#include "platform/dshow/base/BaseInputPin.h"

class AVGrabber;

class AVGrabberInputPin : public CBaseInputPin, public IPinConnection {
 public:
  AVGrabberInputPin(AVGrabber* pOwner, CCritSec* pLock);
  ~AVGrabberInputPin() override = default;

  KV_DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // The filter's accepted type (fields left GUID_NULL match anything), or
  // the same with the alternative subtype; never anything but video RGB32.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  // 0: the accepted type; 1: the same with the alternative subtype, when
  // there is one.
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  // IPin
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  // IMemInputPin: waits, without a time limit, until GrabNext (the sample is
  // delivered) or a flush or stop (S_FALSE).
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }

  // IPinConnection: every dynamic format change is accepted.
  HRESULT DynamicQueryAccept(const AM_MEDIA_TYPE* pmt) override;
  HRESULT NotifyEndOfStream(void*) override { return E_NOTIMPL; }
  HRESULT IsEndPin() override { return S_FALSE; }
  HRESULT DynamicDisconnect() override { return E_NOTIMPL; }

  // Stops streaming and waits until a Receive in progress has left. The
  // caller must not hold the filter lock.
  void ReleaseReceive();

 private:
  AVGrabber* m_pOwner;
  std::atomic<bool> m_bStreaming{false};
  CAMEvent m_evFlush;
};
