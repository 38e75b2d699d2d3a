// CBaseFilter: the IBaseFilter of a filter of our own. It keeps the filter's
// state, name and graph, enumerates its pins and moves them between states:
// Pause from stopped makes the connected pins Active, Stop makes them
// Inactive, Run hands the start time to them. The state lock is given by the
// derived filter and guards the state and the pins.
#pragma once

#include <string>

#include "platform/dshow/DShow.h"
#include "platform/dshow/base/CritSec.h"
#include "platform/dshow/base/Unknown.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter {
 public:
  // pLock: the filter's state lock, owned by the derived filter.
  CBaseFilter(IUnknown* pOuter, CCritSec* pLock, REFCLSID clsid);
  ~CBaseFilter() override = default;

  KV_DECLARE_IUNKNOWN
  // IUnknown, IPersist, IMediaFilter, IBaseFilter.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPersist
  HRESULT GetClassID(CLSID* pClassID) override;
  // IMediaFilter
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;
  HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* pState) override;
  // IBaseFilter
  HRESULT EnumPins(IEnumPins** ppEnum) override;
  HRESULT FindPin(LPCWSTR pszId, IPin** ppPin) override;
  HRESULT QueryFilterInfo(FILTER_INFO* pInfo) override;
  HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pszName) override;

  // The pins, counted from 0; GetPin gives none past the last.
  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;
  // Changes whenever the set of pins changes (enumerators then restart).
  virtual LONG GetPinVersion() { return m_lPinVersion; }
  void IncrementPinVersion() { ++m_lPinVersion; }

  bool IsStopped() const { return m_State == State_Stopped; }
  FILTER_STATE State() const { return m_State; }
  CCritSec* StateLock() const { return m_pLock; }
  // The graph the filter was added to (no reference), or null.
  IFilterGraph* Graph() const { return m_pGraph; }

 protected:
  CCritSec* m_pLock;
  FILTER_STATE m_State = State_Stopped;
  REFERENCE_TIME m_tStart = 0;

 private:
  CLSID m_clsid;
  IFilterGraph* m_pGraph = nullptr;
  std::wstring m_strName;
  std::atomic<LONG> m_lPinVersion{1};
};
