/*
 * Wraps decodebin as a filter whose factory choices the graph can veto and whose inner elements
 * are reported back. FinalConstruct makes the element and connects two decodebin signals with the
 * raw filter pointer as user data. FinalRelease disconnects them before the base class drops the
 * element. Create stores the before-hook and after-hook on the new object and hands it out with
 * one reference.
 */
#include "platform/dshow/graph/DecodeBinFilter.h"

#include "platform/dshow/ElementClassId.h"
#include "platform/dshow/graph/DecoderThreads.h"
#include "platform/dshow/graph/FactoryMoniker.h"

namespace {

// decodebin's own enumeration value for "try this factory" and "skip it".
constexpr int kAutoplugTry = 0;
constexpr int kAutoplugSkip = 2;
// Decoding the first frame may take a while on a busy machine.
constexpr DWORD kDecodeTimeoutMs = 10000;

}  // namespace

HRESULT CDecodeBinFilter::FinalConstruct() {
  HRESULT hr = SetElementFromFactory("decodebin", ElementFactoryClassId("decodebin"));
  if (FAILED(hr)) return hr;
  SetInputParseTimeout(kDecodeTimeoutMs);
  m_hookSignals.push_back(g_signal_connect(Element(), "autoplug-select", G_CALLBACK(&OnAutoplugSelect), this));
  m_hookSignals.push_back(g_signal_connect(Element(), "deep-element-added", G_CALLBACK(&OnDeepElementAdded), this));
  return S_OK;
}

void CDecodeBinFilter::FinalRelease() {
  // Disconnected before CElementFilter::FinalRelease releases the element, because the handlers
  // would otherwise still receive this object's pointer.
  if (Element())
    for (gulong id : m_hookSignals) g_signal_handler_disconnect(Element(), id);
  m_hookSignals.clear();
  CElementFilter::FinalRelease();
}

HRESULT CDecodeBinFilter::Create(BeforeHook before, AfterHook after, IBaseFilter** ppFilter) {
  if (!ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  CComObject<CDecodeBinFilter>* p = nullptr;
  HRESULT hr = CComObject<CDecodeBinFilter>::CreateInstance(&p);
  if (FAILED(hr)) return hr;
  p->m_before = std::move(before);
  p->m_after = std::move(after);
  p->AddRef();
  *ppFilter = p;
  return S_OK;
}

bool CDecodeBinFilter::SiteAccepts(GstElementFactory* pFactory) {
  CComPtr<IKvFilterGraph> pGraph = KvGraph();
  CComPtr<IAMGraphBuilderCallback> pCallback;
  // With no graph or no builder callback there is nobody to ask, so the factory is accepted; a
  // moniker that cannot be made rejects it.
  if (!pGraph || FAILED(pGraph->GetBuilderCallback(&pCallback))) return true;
  CComPtr<IMoniker> pMoniker;
  if (FAILED(CFactoryMoniker::Create(pFactory, &pMoniker))) return false;
  return SUCCEEDED(pCallback->SelectedFilter(pMoniker));
}

gint CDecodeBinFilter::OnAutoplugSelect(GstElement*, GstPad*, GstCaps*,
                                        GstElementFactory* pFactory, gpointer pSelf) {
  auto* self = static_cast<CDecodeBinFilter*>(pSelf);
  if (!self->SiteAccepts(pFactory)) return kAutoplugSkip;
  if (self->m_before && FAILED(self->m_before(ElementFactoryClassId(GST_OBJECT_NAME(pFactory)))))
    return kAutoplugSkip;
  return kAutoplugTry;
}

void CDecodeBinFilter::OnDeepElementAdded(GstBin*, GstBin*, GstElement* pElement, gpointer pSelf) {
  // Before the element sees its first caps, when a decoder sizes its threads.
  ApplyDecoderThreads(pElement);
  auto* self = static_cast<CDecodeBinFilter*>(pSelf);
  GstElementFactory* pFactory = gst_element_get_factory(pElement);
  // Elements without a factory, and filters without an after-hook, get no wrapper.
  if (!self->m_after || !pFactory) return;
  const CLSID clsid = ElementFactoryClassId(GST_OBJECT_NAME(pFactory));
  CComObject<CElementFilter>* pWrapper = nullptr;
  if (FAILED(CComObject<CElementFilter>::CreateInstance(&pWrapper))) return;
  // pFilter holds the wrapper's only reference here, so the hook must AddRef to keep it. The
  // element has a parent inside decodebin, so the wrapper's FinalRelease leaves its state alone.
  CComPtr<IBaseFilter> pFilter(pWrapper);
  // If SetElement fails, the wrapper is released without the hook being called.
  if (SUCCEEDED(pWrapper->SetElement(pElement, clsid))) self->m_after(clsid, pFilter);
}
