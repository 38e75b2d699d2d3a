// CPadPin: the pin of an element filter, standing on one pad of its element.
// It lives as long as its filter and counts references on the filter, as
// DirectShow pins do. An output pin may be connected to a pin of another
// kind of filter through the graph's bridge; it then holds that pin and the
// media type of the connection.
#pragma once

#include <gst/gst.h>

#include <mutex>
#include <string>

#include "platform/com/Com.h"
#include "platform/dshow/graph/GstRef.h"
#include "platform/dshow/graph/KvGraphInterfaces.h"

class CElementFilter;

class CPadPin final : public IPin, public IKvPadPin {
 public:
  CPadPin(CElementFilter& filter, GstPad* pPad, std::wstring strName);
  ~CPadPin();
  CPadPin(const CPadPin&) = delete;
  CPadPin& operator=(const CPadPin&) = delete;

  const std::wstring& Name() const { return m_strName; }

  // IUnknown: references count on the filter.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IPin
  HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** ppPin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  HRESULT QueryPinInfo(PIN_INFO* pInfo) override;
  HRESULT QueryDirection(PIN_DIRECTION* pPinDir) override;
  HRESULT QueryId(LPWSTR* Id) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  HRESULT EndOfStream() override { return S_OK; }
  HRESULT BeginFlush() override { return S_OK; }
  HRESULT EndFlush() override { return S_OK; }
  HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  // IKvPadPin
  GstPad* Pad() override { return m_pad.get(); }
  void SetForeignPeer(IPin* pPeer, const AM_MEDIA_TYPE* pmt) override;

 private:
  PIN_DIRECTION Direction() const;
  GstCapsRef PadCaps(bool bQueryWhenUnset) const;
  HRESULT GStreamerPeer(IPin** ppPin) const;

  CElementFilter& m_filter;
  GstRef<GstPad> m_pad;
  std::wstring m_strName;
  std::mutex m_mutex;
  CComPtr<IPin> m_pForeignPeer;
  AM_MEDIA_TYPE m_mtForeign{};
};
