// The filter base classes on their own: media types that own their format,
// partial matching, and a filter whose state changes reach only its
// connected pins.
#include <gtest/gtest.h>

#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/base/BaseInputPin.h"
#include "platform/dshow/base/EnumPins.h"

namespace {

// Builds a video type with a four-byte format block whose first byte is bFirst, so two results
// differ only in that byte.
CMediaType VideoWithFormat(const GUID& subtype, BYTE bFirst) {
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_VideoInfo);
  const BYTE format[4] = {bFirst, 2, 3, 4};
  mt.SetFormat(format, sizeof format);
  return mt;
}

TEST(CMediaType, CopiesOwnTheirFormatBlock) {
  CMediaType original = VideoWithFormat(MEDIASUBTYPE_RGB32, 1);
  // A copy gets its own format block, so writing 9 through the original's Format() leaves the
  // copy's first byte at 1.
  const CMediaType copy(original);
  ASSERT_NE(copy.Format(), original.Format());
  original.Format()[0] = 9;
  EXPECT_EQ(copy.Format()[0], 1);
  CMediaType assigned;
  assigned = copy;
  EXPECT_TRUE(assigned == copy);
  // Assignment copies the block too: assigned equals copy by content but not original, whose first
  // byte is now 9.
  EXPECT_FALSE(assigned == original);
}

TEST(CMediaType, MatchesPartial) {
  const CMediaType full = VideoWithFormat(MEDIASUBTYPE_RGB32, 1);
  CMediaType majorOnly(&MEDIATYPE_Video);
  CMediaType otherSubtype(&MEDIATYPE_Video);
  otherSubtype.SetSubtype(&MEDIASUBTYPE_RGB24);
  CMediaType audio(&MEDIATYPE_Audio);
  struct SCase {
    const char* name;
    const CMediaType* pPartial;
    bool bMatches;
  } const cases[] = {
      {"empty type matches anything", nullptr, true},
      {"major type only", &majorOnly, true},
      {"other subtype", &otherSubtype, false},
      {"other major type", &audio, false},
      {"same format block", &full, true},
  };
  // A null case stands for a default-constructed type with nothing set, which matches any full
  // type.
  const CMediaType empty;
  for (const SCase& c : cases) EXPECT_EQ(full.MatchesPartial(c.pPartial ? c.pPartial : &empty), c.bMatches) << c.name;
  // Same major type, subtype and format type, but first format byte 7 instead of 1: the format
  // block must match as well.
  const CMediaType otherBlock = VideoWithFormat(MEDIASUBTYPE_RGB32, 7);
  EXPECT_FALSE(full.MatchesPartial(&otherBlock));
  EXPECT_TRUE(majorOnly.IsPartiallySpecified());
  EXPECT_FALSE(full.IsPartiallySpecified());
}

// Notes its state changes.
class CTestPin : public CBaseInputPin {
 public:
  using CBaseInputPin::CBaseInputPin;
  // Accepts only video, so the connection below with a video type passes on its media type.
  HRESULT CheckMediaType(const CMediaType* pmt) override { return pmt->majortype == MEDIATYPE_Video ? S_OK : E_FAIL; }
  HRESULT Active() override {
    m_calls.push_back("Active");
    return S_OK;
  }
  HRESULT Inactive() override {
    m_calls.push_back("Inactive");
    // Inactive still runs the base class's handling after recording; Active and Run only record.
    return CBaseInputPin::Inactive();
  }
  HRESULT Run(REFERENCE_TIME) override {
    m_calls.push_back("Run");
    return S_OK;
  }
  std::vector<std::string> m_calls;
};

class CTestFilter : public CBaseFilter {
 public:
  CTestFilter() : CBaseFilter(nullptr, &m_lock, GUID_NULL), m_connected(this, &m_lock, L"A"), m_open(this, &m_lock, L"B") {}
  int GetPinCount() override { return 2; }
  // Index 0 is pin A and 1 is pin B; any other index gives null, in line with the count of 2.
  CBasePin* GetPin(int n) override { return n == 0 ? &m_connected : n == 1 ? &m_open : nullptr; }
  CCritSec m_lock;
  CTestPin m_connected;
  CTestPin m_open;
};

// An output pin of another filter that only says its direction.
struct COutputPeer : IPin {
  // Refuses every interface; AddRef and Release return fixed counts because the peers live on the
  // test's stack.
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT Disconnect() override { return S_OK; }
  HRESULT ConnectedTo(IPin**) override { return E_NOTIMPL; }
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  // The pin asks for this on ReceiveConnection, so m_dir decides whether the connection is
  // refused.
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
  PIN_DIRECTION m_dir = PINDIR_OUTPUT;
};

TEST(CBaseFilter, StateChangesReachConnectedPinsOnly) {
  CComPtr<CTestFilter> pFilter(new CTestFilter);
  COutputPeer peer;
  const CMediaType video(&MEDIATYPE_Video);
  COutputPeer sameDirection;
  sameDirection.m_dir = PINDIR_INPUT;
  // An input peer offered to an input pin is refused, and the pin stays free for the real
  // connection.
  EXPECT_TRUE(FAILED(pFilter->m_connected.ReceiveConnection(&sameDirection, &video)));
  ASSERT_EQ(pFilter->m_connected.ReceiveConnection(&peer, &video), S_OK);

  // Starting from stopped, Run goes through pause first, so the connected pin sees Active and then
  // Run.
  ASSERT_EQ(pFilter->Run(0), S_OK);  // from stopped: pause first
  // While the filter runs the pin keeps its connection: Disconnect gives VFW_E_NOT_STOPPED.
  EXPECT_EQ(pFilter->m_connected.Disconnect(), VFW_E_NOT_STOPPED);
  ASSERT_EQ(pFilter->Stop(), S_OK);
  EXPECT_EQ(pFilter->m_connected.Disconnect(), S_OK);
  // Only the connected pin heard of the changes, in order Active, Run, Inactive; the unconnected
  // pin B heard nothing.
  EXPECT_EQ(pFilter->m_connected.m_calls, (std::vector<std::string>{"Active", "Run", "Inactive"}));
  EXPECT_TRUE(pFilter->m_open.m_calls.empty());
  FILTER_STATE state = State_Running;
  EXPECT_EQ(pFilter->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
}

TEST(CEnumPins, EnumeratesInOrderAndFindsByName) {
  CComPtr<CTestFilter> pFilter(new CTestFilter);
  CComPtr<IEnumPins> pEnum;
  ASSERT_EQ(pFilter->EnumPins(&pEnum), S_OK);
  IPin* pins[3] = {};
  ULONG nFetched = 0;
  // Asking for 3 of 2 pins gives S_FALSE with nFetched 2; each pin handed out carries a reference,
  // so each is released.
  EXPECT_EQ(pEnum->Next(3, pins, &nFetched), S_FALSE);
  ASSERT_EQ(nFetched, 2u);
  EXPECT_EQ(pins[0], static_cast<IPin*>(&pFilter->m_connected));
  EXPECT_EQ(pins[1], static_cast<IPin*>(&pFilter->m_open));
  for (ULONG i = 0; i < nFetched; ++i) pins[i]->Release();
  // Raising the pin version puts the enumerator out of step, so Next fails with
  // VFW_E_ENUM_OUT_OF_SYNC until Reset.
  pFilter->IncrementPinVersion();
  EXPECT_EQ(pEnum->Next(1, pins, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(pEnum->Reset(), S_OK);
  // After Reset, Skip(1) passes pin A, so the next pin fetched is B.
  EXPECT_EQ(pEnum->Skip(1), S_OK);
  ASSERT_EQ(pEnum->Next(1, pins, nullptr), S_OK);
  EXPECT_EQ(pins[0], static_cast<IPin*>(&pFilter->m_open));
  pins[0]->Release();
  CComPtr<IPin> pFound;
  // FindPin looks pins up by name: "B" gives m_open.
  EXPECT_EQ(pFilter->FindPin(L"B", &pFound), S_OK);
  EXPECT_EQ(pFound.Get(), static_cast<IPin*>(&pFilter->m_open));
}

}  // namespace
