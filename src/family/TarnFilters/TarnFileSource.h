// "Tarn File Source (Async.)": reads the media from the component's stream
// (ITarnIStreamFileSource::OpenStream); once opened it shows one output pin,
// "Output", of major type MEDIATYPE_Stream.
#pragma once

#include <atomic>

#include "family/TarnFilters/TarnFilterInterfaces.h"
#include "platform/dshow/graph/ElementFilter.h"

class CTarnFileSource : public CElementFilter, public ITarnIStreamFileSource {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return ElementQueryInterface<ITarnIStreamFileSource>(this, riid, ppv);
  }
  HRESULT FinalConstruct();

  HRESULT OpenStream(IStream* pStream, const AM_MEDIA_TYPE* pmt) override;

 protected:
  std::wstring PinName(GstPad*) override { return L"Output"; }
  bool ShowsPad(GstPad*) override { return m_bOpened; }

 private:
  std::atomic<bool> m_bOpened{false};
};
