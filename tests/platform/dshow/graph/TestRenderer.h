// A small renderer filter of another kind than the graph's own (it knows
// nothing of GStreamer): one object that is the filter and its single input
// pin "In" with IMemInputPin. It offers MEDIATYPE_Video / RGB32, takes the
// first samples it is given and records their media types, times and sizes.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/dshow/DShow.h"
#include "platform/dshow/MediaType.h"

struct ReceivedSample {
  LONG lWidth = 0;   // of the type in force for the sample
  LONG lHeight = 0;  // |biHeight|
  DWORD dwAspectX = 0, dwAspectY = 0;
  LONG cbData = 0;
  REFERENCE_TIME rtStart = -1;
  bool bNewType = false;
};

class CTestRenderer : public IBaseFilter, public IPin, public IMemInputPin, public CComObjectRootEx {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IBaseFilter, IMediaFilter, IPersist, IPin, IMemInputPin>(this, riid, ppv);
  }
  void FinalRelease() { FreeMediaType(m_mt); }
  static CComPtr<CComObject<CTestRenderer>> Create();

  // Waits until n samples arrived; false after msTimeout.
  bool WaitForSamples(size_t n, int msTimeout);
  std::vector<ReceivedSample> Samples();
  AM_MEDIA_TYPE ConnectionType();  // a copy; free with FreeMediaType
  std::vector<int> StateCalls();   // 0 stop, 1 pause, 2 run, in order
  int EndOfStreams();
  // From now on Receive fails with hr.
  void FailReceive(HRESULT hr);

  // IMediaFilter / IBaseFilter
  HRESULT GetClassID(CLSID* p) override;
  HRESULT Stop() override { return Record(0); }
  HRESULT Pause() override { return Record(1); }
  HRESULT Run(REFERENCE_TIME) override { return Record(2); }
  HRESULT GetState(DWORD, FILTER_STATE* State) override;
  HRESULT EnumPins(IEnumPins** ppEnum) override;
  HRESULT FindPin(LPCWSTR Id, IPin** ppPin) override;
  HRESULT QueryFilterInfo(FILTER_INFO* pInfo) override;
  HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR) override;

  // IPin
  HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** ppPin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  HRESULT QueryPinInfo(PIN_INFO* pInfo) override;
  HRESULT QueryDirection(PIN_DIRECTION* pPinDir) override;
  HRESULT QueryId(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override { return S_OK; }
  HRESULT EndFlush() override { return S_OK; }
  HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  // IMemInputPin
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT ReceiveCanBlock() override { return S_FALSE; }

 private:
  HRESULT Record(int nState);

  std::mutex m_mutex;
  std::condition_variable m_arrived;
  CComPtr<IPin> m_pConnector;
  AM_MEDIA_TYPE m_mt{};
  std::vector<ReceivedSample> m_samples;
  std::vector<int> m_states;
  int m_nEndOfStreams = 0;
  int m_nState = 0;
  std::wstring m_strName;
  HRESULT m_hrReceive = S_OK;
};
