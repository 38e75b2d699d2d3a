// The graph manager's contract beyond playback: filters and pins, class ids,
// splitters that do not recognise the content, seeking, events, the builder
// callback's veto, and no leaked threads over many graphs.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "LibavDecoderProbe.h"
#include "Toolkit/KVFoundation/MemoryStream.h"
#include "VideoGraph.h"
#include "platform/dshow/DShowModule.h"
#include "platform/dshow/ElementClassId.h"
#include "platform/system/WaitableEvent.h"
#include "platform/dshow/MediaType.h"

namespace {

constexpr REFERENCE_TIME kSecond = 10000000;

// These graphs' decoders choose their own threads, whatever the environment
// the tests run in asks for (it is read on the first graph).
const bool g_bDecodersChooseThreads = [] { return unsetenv("KV_DECODER_THREADS") == 0; }();

std::wstring PinName(IPin* pPin) {
  PIN_INFO info{};
  pPin->QueryPinInfo(&info);
  if (info.pFilter) info.pFilter->Release();
  return info.achName;
}

TEST(FilterGraph, KeepsFiltersInOrderUnderTheirNames) {
  VideoGraph graph;
  ASSERT_EQ(graph.Create(), S_OK);
  ASSERT_EQ(graph.AddSource(VideoPath("h264.mov"), CLSID_TarnMP4Splitter), S_OK);
  std::vector<std::wstring> names;
  CComPtr<IEnumFilters> pFilters;
  ASSERT_EQ(graph.pGraph->EnumFilters(&pFilters), S_OK);
  for (CComPtr<IBaseFilter> p; pFilters->Next(1, &p, nullptr) == S_OK; p.Release()) {
    FILTER_INFO info{};
    p->QueryFilterInfo(&info);
    if (info.pGraph) info.pGraph->Release();
    names.push_back(info.achName);
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"AV Grabber", L"Tarn File Source (Async.)", L"Splitter"}));
  CComPtr<IBaseFilter> pFound;
  ASSERT_EQ(graph.pGraph->FindFilterByName(L"Splitter", &pFound), S_OK);
  EXPECT_EQ(pFound.Get(), graph.pSplitter.Get());

  CComPtr<IPin> pVideo, pConnected;
  ASSERT_EQ(graph.SplitterVideoPin(&pVideo), S_OK);
  EXPECT_EQ(PinName(pVideo), L"video_0");
  EXPECT_EQ(pVideo->ConnectedTo(&pConnected), VFW_E_NOT_CONNECTED);
  CComPtr<IPin> pInput, pSourceOut;
  ASSERT_EQ(FindPin(graph.pSplitter, PINDIR_INPUT, GUID_NULL, &pInput), S_OK);
  ASSERT_EQ(pInput->ConnectedTo(&pSourceOut), S_OK);
  EXPECT_EQ(PinName(pSourceOut), L"Output");
  graph.Clear();
}

TEST(FilterGraph, CreatesElementsByClassIdAndRefusesUnknownClasses) {
  ASSERT_EQ(LoadDirectShowModules(), S_OK);
  struct Case {
    CLSID clsid;
    HRESULT hr;
  };
  const Case cases[] = {{CLSID_Colour, S_OK},
                        {ElementFactoryClassId("videotestsrc"), S_OK},
                        {ElementFactoryClassId("no-such-element"), REGDB_E_CLASSNOTREG},
                        {CLSID_TarnVideoDecoder, REGDB_E_CLASSNOTREG},
                        {CLSID_TarnSMVSplitter, REGDB_E_CLASSNOTREG}};
  for (const Case& c : cases) {
    CComPtr<IBaseFilter> pFilter;
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, &pFilter), c.hr) << GuidToString(c.clsid).size();
  }
}

struct WrongSplitterCase {
  const char* pszFile;
  const CLSID* pclsidWrong;
  const CLSID* pclsidRight;
};

// A splitter that does not know the content fails with its own error (not
// by running out of time), can be removed, and the source then works with the
// right one (the order in which splitters are tried).
void TryWrongThenRight(const WrongSplitterCase& c) {
  VideoGraph graph;
  ASSERT_EQ(graph.Create(), S_OK);
  const HRESULT hrWrong = graph.AddSource(VideoPath(c.pszFile), *c.pclsidWrong);
  EXPECT_TRUE(FAILED(hrWrong));
  EXPECT_NE(hrWrong, VFW_E_TIMEOUT);
  ASSERT_EQ(graph.pGraph->RemoveFilter(graph.pSplitter), S_OK);
  graph.pSplitter.Release();
  CComPtr<IPin> pOut, pIn, pVideo;
  ASSERT_EQ(CoCreateInstance(*c.pclsidRight, nullptr, CLSCTX_INPROC_SERVER, &graph.pSplitter), S_OK);
  ASSERT_EQ(graph.pGraph->AddFilter(graph.pSplitter, L"Splitter"), S_OK);
  ASSERT_EQ(graph.pSource->FindPin(L"Output", &pOut), S_OK);
  ASSERT_EQ(FindPin(graph.pSplitter, PINDIR_INPUT, GUID_NULL, &pIn), S_OK);
  ASSERT_EQ(graph.pGraph->ConnectDirect(pOut, pIn, nullptr), S_OK);
  ASSERT_EQ(graph.SplitterVideoPin(&pVideo), S_OK);
  ASSERT_EQ(graph.DecodeAndRender(pVideo), S_OK);
  ASSERT_EQ(graph.Run(), S_OK);
  EXPECT_TRUE(graph.pRenderer->WaitForSamples(1, 15000));
  // The failed attempt left no error for the grab to see.
  CComPtr<IMediaEventEx> pEvents;
  ASSERT_EQ(graph.pGraph.QueryInterface(&pEvents), S_OK);
  LONG lCode = 0;
  LONG_PTR p1 = 0, p2 = 0;
  while (pEvents->GetEvent(&lCode, &p1, &p2, 0) == S_OK) EXPECT_NE(lCode, EC_ERRORABORT);
  graph.Stop();
  graph.Clear();
}

class WrongSplitter : public testing::TestWithParam<WrongSplitterCase> {};

TEST_P(WrongSplitter, FailsAndLeavesTheSourceUsable) { TryWrongThenRight(GetParam()); }

// The wrong splitter's error may come from its streaming thread while the
// connection is still being made: it must not be missed, whatever the timing.
TEST(WrongSplitterRepeated, FailsAtOnceEveryTime) {
  for (int i = 0; i < 12 && !testing::Test::HasFailure(); ++i)
    TryWrongThenRight({"mpeg4.avi", &CLSID_TarnMP4Splitter, &CLSID_AviSplitter});
}

// A stream whose size can be read when it is opened and never again: the
// source then fails as it starts, on the thread that starts the pipeline,
// before the connection could wait for the splitter.
class CSizeOnceStream : public CMemoryStream {
 public:
  HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
    if (m_bStated) return STG_E_ACCESSDENIED;
    m_bStated = true;
    return CMemoryStream::Stat(pstatstg, grfStatFlag);
  }

 private:
  bool m_bStated = false;
};

TEST(FilterGraph, SourceFailingAsItStartsFailsTheConnection) {
  VideoGraph graph;
  ASSERT_EQ(graph.Create(), S_OK);
  CComObject<CSizeOnceStream>* pObject = nullptr;
  ASSERT_EQ(CComObject<CSizeOnceStream>::CreateInstance(&pObject), S_OK);
  CComPtr<IStream> pStream(pObject);
  const char data[] = "no media at all, and soon no size either";
  ASSERT_EQ(pObject->Initialize(data, sizeof data), S_OK);
  const HRESULT hr = graph.AddSource(pStream, CLSID_TarnMP4Splitter);
  EXPECT_TRUE(FAILED(hr));
  EXPECT_NE(hr, VFW_E_TIMEOUT);
  graph.Stop();
  graph.Clear();
}

INSTANTIATE_TEST_SUITE_P(
    Splitters, WrongSplitter,
    testing::Values(WrongSplitterCase{"h264.mov", &CLSID_TarnMKVSplitter, &CLSID_TarnMP4Splitter},
                    WrongSplitterCase{"vp8.webm", &CLSID_TarnMP4Splitter, &CLSID_TarnMKVSplitter},
                    WrongSplitterCase{"mpeg4.avi", &CLSID_TarnMP4Splitter, &CLSID_AviSplitter},
                    WrongSplitterCase{"h264.mov", &CLSID_TarnMPEG2Splitter, &CLSID_TarnMP4Splitter},
                    WrongSplitterCase{"h264.ts", &CLSID_TarnFLVSplitter, &CLSID_TarnMPEG2Splitter}));

class RunningGraph : public testing::Test {
 protected:
  void Start(const char* pszFile, REFCLSID clsidSplitter) {
    ASSERT_EQ(graph.Build(VideoPath(pszFile), clsidSplitter), S_OK);
    ASSERT_EQ(graph.pGraph.QueryInterface(&pSeeking), S_OK);
    ASSERT_EQ(graph.pGraph.QueryInterface(&pEvents), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.pRenderer->WaitForSamples(1, 15000));
  }
  void TearDown() override {
    if (!graph.pGraph) return;
    graph.Stop();
    graph.Clear();
  }
  // Waits for the event; other events are skipped.
  bool WaitForEvent(LONG lWanted, LONG_PTR* pParam1) {
    LONG lCode = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (pEvents->GetEvent(&lCode, &p1, &p2, 15000) == S_OK) {
      pEvents->FreeEventParams(lCode, p1, p2);
      if (lCode == lWanted) {
        if (pParam1) *pParam1 = p1;
        return true;
      }
    }
    return false;
  }

  VideoGraph graph;
  CComPtr<IMediaSeeking> pSeeking;
  CComPtr<IMediaEventEx> pEvents;
};

TEST_F(RunningGraph, SeeksToKeyFramesAndKnowsItsDuration) {
  Start("start_black.mp4", CLSID_TarnMP4Splitter);
  DWORD caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration;
  EXPECT_EQ(pSeeking->CheckCapabilities(&caps), S_OK);
  GUID format = TIME_FORMAT_MEDIA_TIME;
  EXPECT_EQ(pSeeking->SetTimeFormat(&format), S_OK);
  LONGLONG duration = 0;
  ASSERT_EQ(pSeeking->GetDuration(&duration), S_OK);
  EXPECT_NEAR(double(duration), 5.0 * kSecond, 0.1 * kSecond);
  const size_t nBefore = graph.pRenderer->Samples().size();
  LONGLONG target = 3 * kSecond + kSecond / 2;
  ASSERT_EQ(pSeeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame, nullptr,
                                   AM_SEEKING_NoPositioning),
            S_OK);
  // Key frames every second: the seek lands on the one at 3 s (samples from
  // before the flush may still arrive first).
  bool bLanded = false;
  for (size_t n = nBefore + 1; !bLanded && graph.pRenderer->WaitForSamples(n, 15000); ++n)
    bLanded = std::llabs(graph.pRenderer->Samples()[n - 1].rtStart - 3 * kSecond) < kSecond / 50;
  EXPECT_TRUE(bLanded);
}

// A transport stream whose clock starts at 10 hours counts from its first frame.
TEST_F(RunningGraph, PositionsCountFromTheStartOfTheMedia) {
  Start("late_start.ts", CLSID_TarnMPEG2Splitter);
  LONGLONG duration = 0, position = -1;
  ASSERT_EQ(pSeeking->GetDuration(&duration), S_OK);
  EXPECT_NEAR(double(duration), 3.0 * kSecond, 0.2 * kSecond);
  ASSERT_EQ(pSeeking->GetCurrentPosition(&position), S_OK);
  EXPECT_LT(position, 4 * kSecond);
  // ffmpeg's muxer starts the clock 0.7 s before the first frame.
  EXPECT_LT(graph.pRenderer->Samples().front().rtStart, kSecond);
}

TEST_F(RunningGraph, EndOfStreamSignalsTheHandleAndCompletes) {
  Start("one_frame.mp4", CLSID_TarnMP4Splitter);
  OAEVENT hEvent = 0;
  ASSERT_EQ(pEvents->GetEventHandle(&hEvent), S_OK);
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(hEvent), 15000), WAIT_OBJECT_0);
  EXPECT_TRUE(WaitForEvent(EC_COMPLETE, nullptr));
  EXPECT_EQ(graph.pRenderer->EndOfStreams(), 1);
  // The queue is empty again: the handle is reset and a poll times out.
  LONG lCode = 0;
  LONG_PTR p1 = 0, p2 = 0;
  EXPECT_EQ(pEvents->GetEvent(&lCode, &p1, &p2, 0), E_ABORT);
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(hEvent), 0), WAIT_TIMEOUT);
}

// A renderer that refuses a sample stops the stream: the graph aborts with an error.
TEST_F(RunningGraph, RefusedSampleAbortsWithAnError) {
  ASSERT_EQ(graph.Build(VideoPath("start_black.mp4"), CLSID_TarnMP4Splitter), S_OK);
  ASSERT_EQ(graph.pGraph.QueryInterface(&pEvents), S_OK);
  graph.pRenderer->FailReceive(E_OUTOFMEMORY);
  ASSERT_EQ(graph.Run(), S_OK);
  LONG_PTR hr = S_OK;
  EXPECT_TRUE(WaitForEvent(EC_ERRORABORT, &hr));
  EXPECT_TRUE(FAILED(HRESULT(hr)));
}

// The renderer gets the state changes of the graph, in order.
TEST_F(RunningGraph, StateChangesReachTheRenderer) {
  Start("h264.mov", CLSID_TarnMP4Splitter);
  graph.Stop();
  const auto calls = graph.pRenderer->StateCalls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), 1);  // paused first
  EXPECT_EQ(calls.back(), 0);   // stopped last
  EXPECT_NE(std::find(calls.begin(), calls.end(), 2), calls.end());
}

size_t ThreadCount() {
  size_t n = 0;
  if (DIR* pDir = opendir("/proc/self/task")) {
    while (dirent* pEntry = readdir(pDir)) n += pEntry->d_name[0] != '.';
    closedir(pDir);
  }
  return n;
}

TEST(FilterGraph, LibavDecoderChoosesItsOwnThreadsUnlessTheProcessAsks) {
  ASSERT_TRUE(g_bDecodersChooseThreads);
  VideoGraph graph;
  ASSERT_EQ(graph.Build(VideoPath("start_black.mp4"), CLSID_TarnMP4Splitter), S_OK);
  EXPECT_EQ(LibavDecoderMaxThreads(graph.pGraph), 0);
  graph.Clear();
}

void BuildRunRelease() {
  VideoGraph graph;
  ASSERT_EQ(graph.Build(VideoPath("h264.mov"), CLSID_TarnMP4Splitter), S_OK);
  ASSERT_EQ(graph.Run(), S_OK);
  ASSERT_TRUE(graph.pRenderer->WaitForSamples(1, 15000));
  ASSERT_EQ(graph.Stop(), S_OK);
  graph.Clear();
}

TEST(FilterGraphLifetime, ManyGraphsLeaveNoThreadsBehind) {
  for (int i = 0; i < 3; ++i) BuildRunRelease();
  const size_t nBaseline = ThreadCount();
  for (int i = 0; i < 50; ++i) BuildRunRelease();
  // GStreamer's task pool keeps a few idle threads for reuse.
  EXPECT_LE(ThreadCount(), nBaseline + 2);
}

// A graph released while it runs, without Stop or clearing, stops and frees everything.
TEST(FilterGraphLifetime, ReleasingARunningGraphStopsIt) {
  for (int i = 0; i < 3; ++i) {
    VideoGraph graph;
    ASSERT_EQ(graph.Build(VideoPath("start_black.mp4"), CLSID_TarnMP4Splitter), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.pRenderer->WaitForSamples(1, 15000));
    graph.pSource.Release();
    graph.pSplitter.Release();
    graph.pGraph.Release();
  }
}

}  // namespace
