// Runs a member function of an object on a worker thread inside a COM
// apartment of the given model: the apartment is entered before the call and
// left after it. The adapter does not own the object.
#pragma once

#include "Toolkit/KVFoundation/IThreadRunnable.h"
#include "platform/com/ComApi.h"

template <class T>
class CComThreadRunnableAdapter : public IThreadRunnable {
 public:
  using Routine = DWORD (T::*)();

  CComThreadRunnableAdapter(T* pTarget, Routine pfnRoutine, DWORD dwCoInit)
      : m_pTarget(pTarget), m_pfnRoutine(pfnRoutine), m_dwCoInit(dwCoInit) {}

  // A failure to enter the apartment ends the thread with that code; the
  // object is not called.
  DWORD Run() override {
    const HRESULT hr = CoInitializeEx(nullptr, m_dwCoInit);
    if (FAILED(hr)) return static_cast<DWORD>(hr);
    const DWORD dwResult = (m_pTarget->*m_pfnRoutine)();
    CoUninitialize();
    return dwResult;
  }

 private:
  T* const m_pTarget;
  const Routine m_pfnRoutine;
  const DWORD m_dwCoInit;
};
