// The grabber filter driven as the graph drives it: a fake upstream pin
// connects, fake samples arrive on streaming threads, the owner lets them
// through one by one, flushes and stops release them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "FakeMedia.h"
#include "ThumbnailGen/AVGrabber.h"
#include "platform/com/ComPtr.h"

namespace {

using namespace std::chrono_literals;

// Counts the samples it receives and notes the connection's width at each;
// like the bitmap grabber it may ask the filter about its type and take
// itself off.
class CRecordingCallback : public IAVGrabberCallback {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IAVGrabberCallback) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT SampleReceived(IMediaSample*) override {
    CMediaType mt;
    LONG lWidth = 0;
    if (m_pGrabber && SUCCEEDED(m_pGrabber->GetConnectedMediaType(&mt)) && mt.formattype == FORMAT_VideoInfo2)
      lWidth = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader.biWidth;
    if (m_bRemoveItself && m_pGrabber) m_pGrabber->SetCallback(nullptr);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_widths.push_back(lWidth);
    m_changed.notify_all();
    return S_OK;
  }

  size_t Count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_widths.size();
  }
  void WaitForCount(size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_widths.size() >= n; });
  }
  std::vector<LONG> Widths() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_widths;
  }

  AVGrabber* m_pGrabber = nullptr;
  bool m_bRemoveItself = false;

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<LONG> m_widths;
};

class AVGrabberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HRESULT hr = E_FAIL;
    m_pGrabber = new AVGrabber(L"AVGrabber", nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    const CMediaType accepted = Rgb32Wildcard();
    ASSERT_EQ(m_pGrabber->SetAcceptedMediaType(&accepted, &MEDIASUBTYPE_RGB32), S_OK);
    m_callback.m_pGrabber = m_pGrabber;
    m_pPin = m_pGrabber->GetPin(0);
    ASSERT_EQ(m_pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInput)), S_OK);
  }
  void TearDown() override {
    if (m_pGrabber) m_pGrabber->Stop();
  }

  static CMediaType Rgb32Wildcard() {
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_RGB32);
    return mt;
  }
  // Connected, callback set, paused: samples now wait for GrabNext.
  void ConnectAndPause(LONG lWidth = 32, LONG lHeight = 16) {
    const CMediaType mt = MakeRgb32Type(lWidth, lHeight);
    ASSERT_EQ(m_pPin->ReceiveConnection(&m_upstream, &mt), S_OK);
    ASSERT_EQ(m_pGrabber->SetCallback(&m_callback), S_OK);
    ASSERT_EQ(m_pGrabber->Pause(), S_OK);
  }
  std::future<HRESULT> ReceiveOnThread(CFakeSample& sample) {
    return std::async(std::launch::async, [this, &sample] { return m_pInput->Receive(&sample); });
  }

  // The callback and the upstream pin outlive the grabber, which releases
  // them when it goes.
  CRecordingCallback m_callback;
  CFakeOutputPin m_upstream;
  CComPtr<AVGrabber> m_pGrabber;
  CBasePin* m_pPin = nullptr;
  CComPtr<IMemInputPin> m_pInput;
};

TEST_F(AVGrabberTest, AcceptsOnlyFullySpecifiedVideoRgb32) {
  CMediaType noFormat(&MEDIATYPE_Video);
  noFormat.SetSubtype(&MEDIASUBTYPE_RGB32);
  struct SCase {
    const char* name;
    CMediaType type;
    HRESULT hrExpected;
  } const cases[] = {
      {"RGB32 with VIDEOINFOHEADER2", MakeRgb32Type(32, 16), S_OK},
      {"RGB24, though the accepted type leaves the subtype open", MakeRgb32Type(32, 16, 0, 0, MEDIASUBTYPE_RGB24),
       VFW_E_TYPE_NOT_ACCEPTED},
      {"ARGB32", MakeRgb32Type(32, 16, 0, 0, MEDIASUBTYPE_ARGB32), VFW_E_TYPE_NOT_ACCEPTED},
      {"no format type", noFormat, VFW_E_TYPE_NOT_ACCEPTED},
  };
  // The accepted type names no subtype at all: the pin still wants RGB32.
  const CMediaType videoOnly(&MEDIATYPE_Video);
  ASSERT_EQ(m_pGrabber->SetAcceptedMediaType(&videoOnly, nullptr), S_OK);
  for (const SCase& c : cases) EXPECT_EQ(m_pPin->CheckMediaType(&c.type), c.hrExpected) << c.name;
  EXPECT_EQ(m_pPin->QueryAccept(&cases[1].type), S_FALSE);
}

TEST_F(AVGrabberTest, AcceptedTypeWithFormatMustMatchItsBlock) {
  const CMediaType accepted = MakeRgb32Type(32, 16);
  ASSERT_EQ(m_pGrabber->SetAcceptedMediaType(&accepted, nullptr), S_OK);
  const CMediaType same = MakeRgb32Type(32, 16);
  const CMediaType wider = MakeRgb32Type(64, 16);
  EXPECT_EQ(m_pPin->CheckMediaType(&same), S_OK);
  EXPECT_EQ(m_pPin->CheckMediaType(&wider), VFW_E_TYPE_NOT_ACCEPTED);
}

TEST_F(AVGrabberTest, OffersTheAcceptedTypeAndTheAlternativeSubtype) {
  CMediaType mt;
  EXPECT_EQ(m_pPin->GetMediaType(0, &mt), S_OK);
  EXPECT_EQ(mt.majortype, MEDIATYPE_Video);
  EXPECT_EQ(m_pPin->GetMediaType(1, &mt), S_OK);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB32);
  EXPECT_EQ(m_pPin->GetMediaType(2, &mt), VFW_S_NO_MORE_ITEMS);

  const CMediaType videoOnly(&MEDIATYPE_Video);
  ASSERT_EQ(m_pGrabber->SetAcceptedMediaType(&videoOnly, nullptr), S_OK);
  EXPECT_EQ(m_pPin->GetMediaType(1, &mt), VFW_S_NO_MORE_ITEMS);

  // The enumerator the graph builds candidates from sees the same.
  CComPtr<IEnumMediaTypes> pEnum;
  ASSERT_EQ(m_pPin->EnumMediaTypes(&pEnum), S_OK);
  AM_MEDIA_TYPE* types[3] = {};
  ULONG nFetched = 0;
  EXPECT_EQ(pEnum->Next(3, types, &nFetched), S_FALSE);
  EXPECT_EQ(nFetched, 1u);
  DeleteMediaType(types[0]);
}

TEST_F(AVGrabberTest, ConnectionRules) {
  const CMediaType mt = MakeRgb32Type(32, 16);
  const CMediaType rgb24 = MakeRgb32Type(32, 16, 0, 0, MEDIASUBTYPE_RGB24);
  CMediaType connected;
  EXPECT_EQ(m_pGrabber->GetConnectedMediaType(&connected), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(m_pPin->ReceiveConnection(nullptr, &mt), E_POINTER);
  EXPECT_EQ(m_pPin->ReceiveConnection(&m_upstream, nullptr), E_POINTER);
  EXPECT_EQ(m_pPin->ReceiveConnection(&m_upstream, &rgb24), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_FALSE(m_pPin->IsConnected());

  ASSERT_EQ(m_pPin->ReceiveConnection(&m_upstream, &mt), S_OK);
  EXPECT_EQ(m_pGrabber->GetConnectedMediaType(&connected), S_OK);
  EXPECT_TRUE(connected == mt);
  CFakeOutputPin other;
  EXPECT_EQ(m_pPin->ReceiveConnection(&other, &mt), VFW_E_ALREADY_CONNECTED);
  // The same peer may change the format, also while running.
  ASSERT_EQ(m_pGrabber->Run(0), S_OK);
  const CMediaType wider = MakeRgb32Type(64, 16);
  EXPECT_EQ(m_pPin->ReceiveConnection(&m_upstream, &wider), S_OK);
  EXPECT_EQ(m_pGrabber->GetConnectedMediaType(&connected), S_OK);
  EXPECT_TRUE(connected == wider);
}

TEST_F(AVGrabberTest, SampleWaitsForGrabNextAndEachGrabNextReleasesOne) {
  ConnectAndPause();
  CFakeSample first(32, 16);
  CFakeSample second(32, 16);
  std::future<HRESULT> receiveFirst = ReceiveOnThread(first);
  std::future<HRESULT> receiveSecond = ReceiveOnThread(second);
  // Without GrabNext nothing goes through.
  EXPECT_EQ(receiveFirst.wait_for(100ms), std::future_status::timeout);
  EXPECT_EQ(m_callback.Count(), 0u);

  m_pGrabber->GrabNext();
  m_callback.WaitForCount(1);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(m_callback.Count(), 1u);

  m_pGrabber->GrabNext();
  EXPECT_EQ(receiveFirst.get(), S_OK);
  EXPECT_EQ(receiveSecond.get(), S_OK);
  EXPECT_EQ(m_callback.Count(), 2u);
}

TEST_F(AVGrabberTest, FlushAndStopReleaseAWaitingSampleUnseen) {
  ConnectAndPause();
  CFakeSample sample(32, 16);
  std::future<HRESULT> receive = ReceiveOnThread(sample);
  EXPECT_EQ(m_pPin->BeginFlush(), S_OK);  // returns only once the sample has left
  EXPECT_EQ(receive.get(), S_FALSE);
  EXPECT_EQ(m_pInput->Receive(&sample), S_FALSE);  // still flushing
  EXPECT_EQ(m_pPin->EndFlush(), S_OK);

  receive = ReceiveOnThread(sample);
  EXPECT_EQ(m_pGrabber->Stop(), S_OK);
  EXPECT_EQ(receive.get(), S_FALSE);
  EXPECT_EQ(m_callback.Count(), 0u);
  // A GrabNext given before the next start does not let a sample through.
  m_pGrabber->GrabNext();
  ASSERT_EQ(m_pGrabber->Pause(), S_OK);
  receive = ReceiveOnThread(sample);
  EXPECT_EQ(receive.wait_for(100ms), std::future_status::timeout);
  m_pGrabber->GrabNext();
  EXPECT_EQ(receive.get(), S_OK);
  EXPECT_EQ(m_callback.Count(), 1u);
}

TEST_F(AVGrabberTest, SampleWithNewTypeChangesTheConnectionBeforeDelivery) {
  ConnectAndPause(32, 16);
  const CMediaType wider = MakeRgb32Type(48, 16);
  CFakeSample sample(48, 16);
  sample.m_pNewType = &wider;
  m_pGrabber->GrabNext();
  EXPECT_EQ(m_pInput->Receive(&sample), S_OK);
  EXPECT_EQ(m_callback.Widths(), std::vector<LONG>{48});
}

TEST_F(AVGrabberTest, SamplesWithoutCallbackGoNowhere) {
  ConnectAndPause();
  m_callback.m_bRemoveItself = true;
  CFakeSample sample(32, 16);
  m_pGrabber->GrabNext();
  EXPECT_EQ(m_pInput->Receive(&sample), S_OK);
  m_pGrabber->GrabNext();
  EXPECT_EQ(m_pInput->Receive(&sample), S_OK);
  EXPECT_EQ(m_callback.Count(), 1u);
}

// The owner lets a sample through while another thread stops the filter: the
// delivery takes the filter lock and the stop waits for the receive to leave,
// so neither may hold one while waiting for the other.
TEST_F(AVGrabberTest, GrabNextRacingStopNeverDeadlocks) {
  m_callback.m_bRemoveItself = true;
  auto race = std::async(std::launch::async, [this] {
    for (int i = 0; i < 300; ++i) {
      ConnectAndPause();
      CFakeSample sample(32, 16);
      std::future<HRESULT> receive = ReceiveOnThread(sample);
      std::thread grab([this] { m_pGrabber->GrabNext(); });
      std::thread stop([this] { m_pGrabber->Stop(); });
      grab.join();
      stop.join();
      const HRESULT hr = receive.get();
      if (hr != S_OK && hr != S_FALSE) return false;
      m_pPin->Disconnect();
    }
    return true;
  });
  // A bound only to turn a deadlock into a failure instead of a hung run.
  if (race.wait_for(120s) != std::future_status::ready) {
    ADD_FAILURE() << "deadlock between GrabNext and Stop";
    std::_Exit(1);
  }
  EXPECT_TRUE(race.get());
}

TEST_F(AVGrabberTest, PinAndFilterIdentity) {
  EXPECT_EQ(m_pGrabber->GetPinCount(), 1);
  EXPECT_EQ(m_pGrabber->GetPin(1), nullptr);
  EXPECT_EQ(m_pPin->Name(), L"Input");
  CComPtr<IPinConnection> pConnection;
  ASSERT_EQ(m_pPin->QueryInterface(IID_IPinConnection, reinterpret_cast<void**>(&pConnection)), S_OK);
  EXPECT_EQ(pConnection->DynamicQueryAccept(nullptr), S_OK);
  EXPECT_EQ(pConnection->IsEndPin(), S_FALSE);
  CComPtr<IMediaSeeking> pSeeking;
  EXPECT_EQ(m_pGrabber->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking)), S_OK);
  CLSID clsid{};
  EXPECT_EQ(m_pGrabber->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, GUID_NULL);
  ALLOCATOR_PROPERTIES props{};
  EXPECT_EQ(m_pInput->GetAllocatorRequirements(&props), E_NOTIMPL);
  EXPECT_EQ(m_pInput->ReceiveCanBlock(), S_OK);
}

}  // namespace
