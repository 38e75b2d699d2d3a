// The graph helpers against a fake graph of fake filters, with the family's
// filter module not loaded (so its classes cannot be created here), and the
// filter blocker against fake monikers.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

#include "Helper/DirectShowFilterBlocker.h"
#include "Helper/DSSrchBuilderCallbacks.h"
#include "Helper/DirectShowHelperTarnDigital.h"
#include "../logger/FakeLogger.h"
#include "platform/dshow/ElementClassId.h"

namespace {

// Counting without deletion: the fakes live on the test's stack.
template <class I>
struct CFake : I {
  // Only IUnknown and I's own IID are answered, and *ppv is nulled on a refusal, as COM callers
  // expect.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == I::kIID) ? static_cast<I*>(this) : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // The counts are fixed and nothing is ever deleted, because every fake is a stack object owned
  // by the test.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
};

struct CFakeFilter;

// A pin whose connection is a raw peer pointer that Link sets on both sides; ConnectedTo and
// QueryPinInfo hand out pointers without counting them.
struct CFakePin : CFake<IPin> {
  CFakePin(CFakeFilter* pOwner, const wchar_t* pszName, PIN_DIRECTION dir) : m_pOwner(pOwner), m_strName(pszName), m_dir(dir) {}
  HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT Disconnect() override { return S_OK; }
  HRESULT ConnectedTo(IPin** pp) override {
    *pp = m_pPeer;
    // A pin never passed to Link gives a null peer and VFW_E_NOT_CONNECTED.
    return m_pPeer ? S_OK : VFW_E_NOT_CONNECTED;
  }
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE*) override { return VFW_E_NOT_CONNECTED; }
  HRESULT QueryPinInfo(PIN_INFO* pInfo) override;
  HRESULT QueryDirection(PIN_DIRECTION* pDir) override {
    *pDir = m_dir;
    return S_OK;
  }
  HRESULT QueryId(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  HRESULT EndOfStream() override { return S_OK; }
  HRESULT BeginFlush() override { return S_OK; }
  HRESULT EndFlush() override { return S_OK; }
  HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
  CFakeFilter* m_pOwner;
  std::wstring m_strName;
  PIN_DIRECTION m_dir;
  IPin* m_pPeer = nullptr;
};

// Walks a copy of the items taken at creation. Next hands out up to n items from m_pos and returns
// S_FALSE once it runs short: with 3 items, Next(2) gives S_OK and then S_FALSE with *pFetched set
// to 1.
template <class I, class Item>
struct CFakeEnum : CFake<I> {
  explicit CFakeEnum(std::vector<Item*> items) : m_items(std::move(items)) {}
  HRESULT Next(ULONG n, Item** pp, ULONG* pFetched) override {
    ULONG i = 0;
    // Items go out without AddRef, matching the fakes' fixed counts.
    for (; i < n && m_pos < m_items.size(); ++i) pp[i] = m_items[m_pos++];
    if (pFetched) *pFetched = i;
    return i == n ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override {
    m_pos = 0;
    return S_OK;
  }
  HRESULT Clone(I**) override { return E_NOTIMPL; }
  std::vector<Item*> m_items;
  size_t m_pos = 0;
};

struct CFakeFilter : CFake<IBaseFilter> {
  explicit CFakeFilter(const wchar_t* pszName) : m_strName(pszName) {}
  HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
  HRESULT Stop() override { return S_OK; }
  HRESULT Pause() override { return S_OK; }
  HRESULT Run(REFERENCE_TIME) override { return S_OK; }
  HRESULT GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
  // Each call copies m_pins into a new enumerator that m_enums keeps, so the enumerator lives as
  // long as the filter, and pins added later do not appear in enumerators already made.
  HRESULT EnumPins(IEnumPins** pp) override {
    std::vector<IPin*> pins;
    for (CFakePin* p : m_pins) pins.push_back(p);
    m_enums.push_back(std::make_unique<CFakeEnum<IEnumPins, IPin>>(pins));
    *pp = m_enums.back().get();
    return S_OK;
  }
  HRESULT FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
  HRESULT QueryFilterInfo(FILTER_INFO* pInfo) override {
    *pInfo = FILTER_INFO{};
    // The struct is zeroed first and at most MAX_FILTER_NAME-1 characters are copied, so the name
    // always stays terminated.
    m_strName.copy(pInfo->achName, MAX_FILTER_NAME - 1);
    return S_OK;
  }
  HRESULT JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return S_OK; }
  std::wstring m_strName;
  std::vector<CFakePin*> m_pins;
  std::vector<std::unique_ptr<CFakeEnum<IEnumPins, IPin>>> m_enums;
};

// pFilter is the owning fake filter, given without AddRef.
HRESULT CFakePin::QueryPinInfo(PIN_INFO* pInfo) {
  *pInfo = PIN_INFO{};
  pInfo->pFilter = m_pOwner;
  pInfo->dir = m_dir;
  m_strName.copy(pInfo->achName, MAX_PIN_NAME - 1);
  return S_OK;
}

// Sets both peers, so each pin reports the other as connected.
void Link(CFakePin& out, CFakePin& in) {
  out.m_pPeer = &in;
  in.m_pPeer = &out;
}

struct CFakeGraph : CFake<IGraphBuilder> {
  HRESULT AddFilter(IBaseFilter* p, LPCWSTR) override {
    m_filters.push_back(p);
    return S_OK;
  }
  HRESULT RemoveFilter(IBaseFilter* p) override {
    // A filter is recorded in m_removed before it is erased, so tests can check exactly which
    // filters the helper took out.
    m_removed.push_back(p);
    std::erase(m_filters, p);
    return S_OK;
  }
  HRESULT EnumFilters(IEnumFilters** pp) override {
    // The enumerator sees the filters present at call time.
    m_enums.push_back(std::make_unique<CFakeEnum<IEnumFilters, IBaseFilter>>(m_filters));
    *pp = m_enums.back().get();
    return S_OK;
  }
  HRESULT FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  HRESULT ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT Disconnect(IPin*) override { return S_OK; }
  HRESULT Connect(IPin*, IPin*) override { return E_NOTIMPL; }
  std::vector<IBaseFilter*> m_filters;
  std::vector<IBaseFilter*> m_removed;
  std::vector<std::unique_ptr<CFakeEnum<IEnumFilters, IBaseFilter>>> m_enums;
};

TEST(DirectShowHelper, DumpGraph) {
  CFakeGraph graph;
  CFakeFilter a(L"A");
  graph.AddFilter(&a, nullptr);
  std::wostringstream dump;
  ASSERT_EQ(DirectShowHelper::DumpGraph(&graph, dump), S_OK);
  // With one filter that has no pins, the connection and unconnected-pin sections are empty, but
  // their parentheses and spaces still appear.
  EXPECT_EQ(dump.str(), L"Filters ( A ) - Connections (  ) - Unconnected Pins (  )");

  CFakeFilter b(L"B");
  // bSecond and bOut are left unlinked, so they appear as unconnected pins tagged with their
  // direction, in m_pins order.
  CFakePin aOut(&a, L"Out", PINDIR_OUTPUT), bIn(&b, L"In", PINDIR_INPUT), bOut(&b, L"Out", PINDIR_OUTPUT),
      bSecond(&b, L"In 2", PINDIR_INPUT);
  a.m_pins = {&aOut};
  b.m_pins = {&bIn, &bSecond, &bOut};
  Link(aOut, bIn);
  graph.AddFilter(&b, nullptr);
  // Clears the stream so the second dump is compared on its own.
  dump.str(L"");
  DirectShowHelper::DumpGraph(&graph, dump);
  EXPECT_EQ(dump.str(),
            L"Filters ( A;  B ) - Connections ( A(Out) --> B(In) ) - Unconnected Pins ( B(In 2) <input>;  B(Out) <output> )");
}

TEST(DirectShowHelper, RemoveUnconnectedFiltersKeepsWhatIsReachable) {
  CFakeGraph graph;
  CFakeFilter source(L"source"), splitter(L"splitter"), stray(L"stray");
  CFakePin out(&source, L"Out", PINDIR_OUTPUT), in(&splitter, L"In", PINDIR_INPUT);
  source.m_pins = {&out};
  splitter.m_pins = {&in};
  Link(out, in);
  for (IBaseFilter* p : {static_cast<IBaseFilter*>(&source), static_cast<IBaseFilter*>(&splitter),
                         static_cast<IBaseFilter*>(&stray)})
    graph.AddFilter(p, nullptr);
  IBaseFilter* const keep[1] = {&source};
  // Zero filters to keep is refused; the final check shows this call removed nothing.
  EXPECT_EQ(DirectShowHelper::RemoveUnconnectedFilters(&graph, 0, keep), E_INVALIDARG);
  ASSERT_EQ(DirectShowHelper::RemoveUnconnectedFilters(&graph, 1, keep), S_OK);
  // Only stray goes: it has no pins, while splitter is reached from source through the linked
  // Out/In pair.
  EXPECT_EQ(graph.m_removed, std::vector<IBaseFilter*>{&stray});
}

// The family's module is not loaded: its filters cannot be made, so the log
// shows which candidates were tried, in which order.
TEST(DirectShowHelper, CandidatesAndTheirLogLines) {
  CRegisteredFakeLogger logger;
  RunOnNewThread([] {
    CFakeGraph graph;
    CComPtr<IBaseFilter> pFilter;
    const CLSID clsid{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    EXPECT_TRUE(FAILED(DirectShowHelper::AddFilterByCLSID(&graph, clsid, nullptr, &pFilter)));
    CFakeFilter source(L"source");
    CComPtr<IBaseFilter> pSplitter;
    EXPECT_TRUE(FAILED(DirectShowHelper::AddSplitter(&graph, &source, L"CONTAINER.AVI", nullptr, &pSplitter)));
  });
  // The class id is logged in braces. Each splitter tried then logs three lines: trying, not
  // available and failed. The Tarn MP4 splitter is tried before the AVI one, even for an AVI
  // container type.
  const std::vector<std::wstring> expected = {
      L"Filter not available: {11111111-2222-3333-4444-555555555555}",
      L"Trying splitter filter: Tarn MP4 Splitter",
      L"Filter not available: Tarn MP4 Splitter",
      L"Failed to use filter: Tarn MP4 Splitter",
      L"Trying splitter filter: AVI Splitter",
      L"Filter not available: AVI Splitter",
      L"Failed to use filter: AVI Splitter",
  };
  EXPECT_EQ(logger->Messages(), expected);
}

TEST(DirectShowHelper, SourceChoiceReportsUnavailableFilters) {
  CRegisteredFakeLogger logger;
  RunOnNewThread([] {
    CFakeGraph graph;
    CComPtr<IBaseFilter> pSource;
    // A null path is refused with E_INVALIDARG even when a media type is given.
    EXPECT_EQ(DirectShowHelper::AddSourceFilterToGraph(&graph, nullptr, nullptr, L"CONTAINER.MPEG4{VIDEO.H264}",
                                                       nullptr, &pSource),
              E_INVALIDARG);
    EXPECT_TRUE(FAILED(DirectShowHelper::AddSourceFilterToGraph(&graph, nullptr, L"/nowhere/x.dvr-ms",
                                                                L"CONTAINER.DVR_MS{VIDEO.MPEG2}", nullptr, &pSource)));
    // A source choice that failed leaves no filter in the graph.
    EXPECT_TRUE(graph.m_filters.empty());
  });
  const std::vector<std::wstring> messages = logger->Messages();
  // Only the presence of this one line is required; other lines may be logged too.
  EXPECT_NE(std::find(messages.begin(), messages.end(), L"Filter not available: Stream Buffer Source Filter"),
            messages.end());
}

// A moniker of a filter the graph manager would pick, with its property bag.
struct CFakeMoniker : CFake<IMoniker>, CFake<IPropertyBag> {
  // Refuses every interface, so the blocker can reach the property bag only through BindToStorage.
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
    *ppv = riid == IID_IPropertyBag ? static_cast<IPropertyBag*>(this) : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  HRESULT GetDisplayName(LPOLESTR*) override { return E_NOTIMPL; }
  HRESULT IsEqual(IMoniker*) override { return E_NOTIMPL; }
  HRESULT Read(LPCOLESTR pszName, VARIANT* pVar, IErrorLog*) override {
    const auto it = m_values.find(pszName);
    // A name that is not in m_values gives E_INVALIDARG; the "no class id" case expects the same
    // code back from SelectedFilter.
    if (it == m_values.end()) return E_INVALIDARG;
    pVar->vt = VT_BSTR;
    // Each read allocates a new BSTR, which the caller is then responsible for.
    pVar->bstrVal = SysAllocString(it->second.c_str());
    return S_OK;
  }
  std::map<std::wstring, std::wstring> m_values;
};

TEST(FilterBlocker, VetoesHardwareDecodersAndInterVideo) {
  CFakeGraph graph;  // no IObjectWithSite; outlives the blocker, which keeps it
  CComPtr<CKVDirectShowFilterBlocker> pBlocker;
  ASSERT_EQ(DirectShowHelper::CreateFilterBlocker(&pBlocker), S_OK);
  // A null out-pointer gives E_POINTER.
  EXPECT_EQ(DirectShowHelper::CreateFilterBlocker(nullptr), E_POINTER);
  struct SCase {
    const char* name;
    std::map<std::wstring, std::wstring> values;
    HRESULT hrExpected;
  } const cases[] = {
      {"software decoder", {{L"CLSID", GuidToString(ElementFactoryClassId("avdec_h264"))}, {L"FriendlyName", L"libav H.264"}}, S_OK},
      {"VA-API decoder", {{L"CLSID", GuidToString(ElementFactoryClassId("vah264dec"))}, {L"FriendlyName", L"VA-API H.264"}}, E_FAIL},
      {"NVIDIA decoder, no name", {{L"CLSID", GuidToString(ElementFactoryClassId("nvh264dec"))}}, E_FAIL},
      {"InterVideo by name", {{L"CLSID", GuidToString(ElementFactoryClassId("avdec_mpeg2video"))}, {L"FriendlyName", L"InterVideo Video Decoder"}}, E_FAIL},
      {"no class id", {{L"FriendlyName", L"libav H.264"}}, E_INVALIDARG},
  };
  // Each case fills only the bag. Software decoders pass, hardware decoders are vetoed by class id
  // even without a name, and a software class id is still vetoed when its friendly name is
  // InterVideo's.
  for (const SCase& c : cases) {
    CFakeMoniker moniker;
    moniker.m_values = c.values;
    EXPECT_EQ(pBlocker->SelectedFilter(static_cast<IMoniker*>(&moniker)), c.hrExpected) << c.name;
  }
  EXPECT_EQ(pBlocker->AttachToGraph(&graph), E_POINTER);
  // A null graph is also refused with E_POINTER.
  EXPECT_EQ(pBlocker->AttachToGraph(nullptr), E_POINTER);
}

TEST(SourceBuilderCallbacks, OnlyTarnDecodersWhenAsked) {
  CComPtr<IVoConfigurationCallbacks> pOnlyTarn, pAny;
  // These two flag values are compared only through their results: with the first, only
  // CLSID_TarnVideoDecoderHD passes BeforeFilterAdded; with the second, the libav decoder passes
  // too.
  ASSERT_EQ(DirectShowHelper::CDSSrchBuilderCallbacks::CreateDSSrchBuilderCallbacks(nullptr, 0x40, 0, &pOnlyTarn), S_OK);
  ASSERT_EQ(DirectShowHelper::CDSSrchBuilderCallbacks::CreateDSSrchBuilderCallbacks(nullptr, 0x18, 0, &pAny), S_OK);
  const CLSID libav = ElementFactoryClassId("avdec_h264");
  EXPECT_EQ(pOnlyTarn->BeforeFilterAdded(libav), E_FAIL);
  EXPECT_EQ(pOnlyTarn->BeforeFilterAdded(CLSID_TarnVideoDecoderHD), S_OK);
  EXPECT_EQ(pAny->BeforeFilterAdded(libav), S_OK);
}

}  // namespace
