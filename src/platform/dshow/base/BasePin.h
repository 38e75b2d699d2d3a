// CBasePin: the IPin of a filter of our own. It counts its references on its
// filter, keeps the connection (peer pin and media type) under the filter's
// lock, and leaves to the derived pin which types it accepts and offers
// (CheckMediaType, GetMediaType) and what it does when the filter changes
// state (Active, Inactive, Run).
#pragma once

#include <string>

#include "platform/dshow/DShow.h"
#include "platform/dshow/base/CritSec.h"
#include "platform/dshow/base/MediaTypeObject.h"
#include "platform/dshow/base/Unknown.h"

class CBaseFilter;

class CBasePin : public CUnknown, public IPin {
 public:
  // pLock: the filter's state lock, which guards the connection.
  CBasePin(CBaseFilter* pFilter, CCritSec* pLock, LPCWSTR pszName, PIN_DIRECTION dir);
  ~CBasePin() override;

  KV_DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // Counted on the filter: a pin lives as long as its filter.
  ULONG NonDelegatingAddRef() override;
  ULONG NonDelegatingRelease() override;

  // IPin. Connect is for output pins; the pins here are input pins.
  HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  // Checks and takes the connection; a pin connected to pConnector already
  // takes the new type (a format change), any other peer is refused.
  HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** ppPin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  HRESULT QueryPinInfo(PIN_INFO* pInfo) override;
  HRESULT QueryDirection(PIN_DIRECTION* pPinDir) override;
  HRESULT QueryId(LPWSTR* ppszId) override;
  // S_OK when CheckMediaType accepts the type with S_OK, else S_FALSE.
  HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  HRESULT EndOfStream() override { return S_OK; }
  HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  // What a derived pin decides.
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  virtual HRESULT SetMediaType(const CMediaType* pmt);
  // The peer must be of the other direction.
  virtual HRESULT CheckConnect(IPin* pPin);
  virtual HRESULT BreakConnect() { return S_OK; }
  virtual HRESULT CompleteConnect(IPin*) { return S_OK; }
  // The type offered at iPosition: S_OK, VFW_S_NO_MORE_ITEMS past the last.
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pmt);
  // Changes whenever the offered types change (enumerators then restart).
  virtual LONG GetMediaTypeVersion() { return m_lTypeVersion; }
  void IncrementTypeVersion() { ++m_lTypeVersion; }
  // State changes of the filter.
  virtual HRESULT Active() { return S_OK; }
  virtual HRESULT Inactive() { return S_OK; }
  virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

  bool IsConnected() const { return m_pConnected != nullptr; }
  bool IsStopped() const;
  IPin* GetConnected() const { return m_pConnected; }
  const std::wstring& Name() const { return m_strName; }
  bool CanReconnectWhenActive() const { return m_bCanReconnectWhenActive; }
  void SetReconnectWhenActive(bool bCan) { m_bCanReconnectWhenActive = bCan; }

 protected:
  CBaseFilter* m_pFilter;
  CCritSec* m_pLock;
  PIN_DIRECTION m_dir;
  CMediaType m_mt;  // the connection's type
  IPin* m_pConnected = nullptr;  // the peer, with a reference
  REFERENCE_TIME m_tStart = 0;
  REFERENCE_TIME m_tStop = 0;
  double m_dRate = 1.0;

 private:
  void DropConnection();

  std::wstring m_strName;
  std::atomic<LONG> m_lTypeVersion{1};
  bool m_bCanReconnectWhenActive = false;
};
