// The source graph builder asks the graph's site and its callbacks about
// every factory decodebin wants to plug; a veto skips that factory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../platform/dshow/graph/VideoGraph.h"
#include "platform/dshow/ElementClassId.h"

namespace {

// The class ID the graph uses for the avdec_h264 element factory; both kinds of veto aim at it.
const CLSID kAvdecH264 = ElementFactoryClassId("avdec_h264");

struct Selection {
  std::wstring strClsid;
  std::wstring strFriendlyName;
};

// The graph's site: records each moniker and vetoes one class.
class CVetoSite : public IAMGraphBuilderCallback, public CComObjectRootEx {
 public:
  // Only IAMGraphBuilderCallback is exposed through QueryInterface.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IAMGraphBuilderCallback>(this, riid, ppv);
  }
  // Called for each factory the builder considers: reads CLSID and FriendlyName from the moniker's
  // property bag, records them, and returns E_FAIL for the vetoed class so that factory is
  // skipped; a property that is missing or not a BSTR is recorded as an empty string.
  HRESULT SelectedFilter(IMoniker* pMon) override {
    CComPtr<IPropertyBag> pBag;
    if (FAILED(pMon->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag)))) return E_FAIL;
    VARIANT clsid{}, name{};
    pBag->Read(L"CLSID", &clsid, nullptr);
    pBag->Read(L"FriendlyName", &name, nullptr);
    Selection s{clsid.vt == VT_BSTR ? clsid.bstrVal : L"", name.vt == VT_BSTR ? name.bstrVal : L""};
    VariantClear(&clsid);
    VariantClear(&name);
    // The object itself serves as the lock, so the selection list is updated by one call at a
    // time.
    std::lock_guard lock(*this);
    selections.push_back(s);
    return s.strClsid == vetoed ? E_FAIL : S_OK;
  }
  HRESULT CreatedFilter(IBaseFilter*) override { return S_OK; }

  // Compared with the recorded CLSID string, so it must be in GuidToString form.
  std::wstring vetoed;
  std::vector<Selection> selections;
};

// The builder's callbacks: record the filters added, refuse one class.
class CRecordingCallbacks : public IVoConfigurationCallbacks, public CComObjectRootEx {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IVoConfigurationCallbacks>(this, riid, ppv);
  }
  // Called before a filter is added; E_FAIL for the refused class keeps it out, and GUID_NULL by
  // default refuses nothing in practice.
  HRESULT BeforeFilterAdded(REFCLSID clsid) override { return clsid == refused ? E_FAIL : S_OK; }
  HRESULT AfterFilterAdded(REFCLSID clsid, IBaseFilter* pFilter) override {
    std::lock_guard lock(*this);
    // Only calls that come with a filter are recorded.
    if (pFilter) added.push_back(clsid);
    return S_OK;
  }

  CLSID refused = GUID_NULL;
  std::vector<CLSID> added;
};

struct VetoCase {
  const char* pszName;
  bool bSiteVetoes;
  bool bCallbackRefuses;
};

std::ostream& operator<<(std::ostream& os, const VetoCase& c) { return os << c.pszName; }

class SourceGraphBuilder : public testing::TestWithParam<VetoCase> {};

TEST_P(SourceGraphBuilder, AsksTheSiteAndTheCallbacksForEveryFactory) {
  const VetoCase& c = GetParam();
  CComObject<CVetoSite>* pSite = nullptr;
  CComObject<CRecordingCallbacks>* pCallbacks = nullptr;
  ASSERT_EQ(CComObject<CVetoSite>::CreateInstance(&pSite), S_OK);
  CComPtr<IAMGraphBuilderCallback> site(pSite);
  ASSERT_EQ(CComObject<CRecordingCallbacks>::CreateInstance(&pCallbacks), S_OK);
  CComPtr<IVoConfigurationCallbacks> callbacks(pCallbacks);
  // The site is given the string form of the class ID and the callbacks the CLSID itself, matching
  // what each compares.
  if (c.bSiteVetoes) pSite->vetoed = GuidToString(kAvdecH264);
  if (c.bCallbackRefuses) pCallbacks->refused = kAvdecH264;

  VideoGraph graph;
  ASSERT_EQ(graph.Create(), S_OK);
  CComPtr<IObjectWithSite> pWithSite;
  ASSERT_EQ(graph.pGraph.QueryInterface(&pWithSite), S_OK);
  ASSERT_EQ(pWithSite->SetSite(site), S_OK);
  ASSERT_EQ(graph.AddSource(VideoPath("h264.mov"), CLSID_TarnMP4Splitter), S_OK);
  CComPtr<IPin> pVideo;
  ASSERT_EQ(graph.SplitterVideoPin(&pVideo), S_OK);
  const HRESULT hr = graph.DecodeAndRender(pVideo, callbacks);

  bool bAskedForAvdec = false;
  // If avdec is selected more than once, the last selection decides; its friendly name must
  // contain "H.264".
  for (const Selection& s : pSite->selections)
    if (s.strClsid == GuidToString(kAvdecH264)) bAskedForAvdec = s.strFriendlyName.find(L"H.264") != std::wstring::npos;
  EXPECT_TRUE(bAskedForAvdec);
  const bool bAvdecAdded =
      std::find(pCallbacks->added.begin(), pCallbacks->added.end(), kAvdecH264) != pCallbacks->added.end();
  const bool bVetoed = c.bSiteVetoes || c.bCallbackRefuses;
  // Either veto alone must keep avdec out of the graph, and with neither it must be added.
  EXPECT_EQ(bAvdecAdded, !bVetoed);
  // Without its decoder the stream either fails or goes to another decoder.
  if (!bVetoed) {
    EXPECT_EQ(hr, S_OK);
  }
  // The site is cleared before the graph is torn down, so the graph drops its reference to the
  // site.
  pWithSite->SetSite(nullptr);
  graph.Clear();
}

INSTANTIATE_TEST_SUITE_P(Vetoes, SourceGraphBuilder,
                         testing::Values(VetoCase{"none", false, false}, VetoCase{"site", true, false},
                                         VetoCase{"callback", false, true}),
                         [](const auto& info) { return std::string(info.param.pszName); });

}  // namespace
