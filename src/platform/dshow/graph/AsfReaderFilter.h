// CAsfReaderFilter: the system's ASF reader (CLSID_WMAsfReader), a source bin
// of filesrc and asfdemux opened with IFileSourceFilter::Load. Its output
// pins are asfdemux's pads, known when Load returns.
#pragma once

#include <string>

#include "platform/dshow/graph/ElementFilter.h"

class CAsfReaderFilter : public CElementFilter, public IFileSourceFilter {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return ElementQueryInterface<IFileSourceFilter>(this, riid, ppv);
  }
  HRESULT FinalConstruct();

  // IFileSourceFilter
  HRESULT Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  HRESULT GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

 private:
  static void OnDemuxPadAdded(GstElement*, GstPad* pPad, gpointer pBin);
  static void OnDemuxNoMorePads(GstElement*, gpointer pBin);

  GstElement* m_pFileSrc = nullptr;  // owned by the bin
  std::wstring m_strFile;
};
