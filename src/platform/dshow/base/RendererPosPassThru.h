// CRendererPosPassThru: the IMediaSeeking of a renderer filter of our own,
// aggregated into the filter. Seeking goes on upstream, to the peer of the
// renderer's input pin; the current position is the start time of the last
// sample the renderer took (RegisterMediaTime), or the end after
// EndOfStream, until ResetMediaTime.
#pragma once

#include <mutex>

#include "platform/com/ComPtr.h"
#include "platform/dshow/DShow.h"
#include "platform/dshow/base/Unknown.h"

class CRendererPosPassThru : public CUnknown, public IMediaSeeking {
 public:
  // pOwner: the filter (counts the references); pPin: its input pin.
  CRendererPosPassThru(IUnknown* pOwner, IPin* pPin);

  KV_DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT GetCapabilities(DWORD* pCapabilities) override;
  HRESULT CheckCapabilities(DWORD* pCapabilities) override;
  HRESULT SetTimeFormat(const GUID* pFormat) override;
  HRESULT GetTimeFormat(GUID* pFormat) override;
  HRESULT GetDuration(LONGLONG* pDuration) override;
  HRESULT GetCurrentPosition(LONGLONG* pCurrent) override;
  HRESULT SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;

  void RegisterMediaTime(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop);
  void ResetMediaTime();
  // The stream ended: the position is the end of the last sample.
  void EndOfStream();

 private:
  // The upstream seeking interface, or E_NOTIMPL.
  HRESULT Upstream(IMediaSeeking** ppSeeking);
  // Calls the operation on the upstream seeking interface.
  template <class... Params, class... Args>
  HRESULT Forward(HRESULT (IMediaSeeking::*pfnCall)(Params...), Args... args) {
    CComPtr<IMediaSeeking> pSeeking;
    const HRESULT hr = Upstream(&pSeeking);
    return FAILED(hr) ? hr : (pSeeking.Get()->*pfnCall)(args...);
  }

  IPin* m_pPin;
  std::mutex m_timesLock;
  bool m_bTimeValid = false;
  REFERENCE_TIME m_rtStart = 0;
  REFERENCE_TIME m_rtStop = 0;
};
