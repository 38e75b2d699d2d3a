/*
 * Accumulates call statistics for one profiled function and unhooks itself when destroyed: it
 * unregisters from its collector, if one is set, then disables the function's slot.
 */
#include "logger/KVRuntimeLoggerProfile.h"

#include "logger/KVProfiledScope.h"
#include "logger/KVRuntimeLoggerProfilesCollector.h"

namespace KVRuntimeLogger {

CKVRuntimeLoggerProfile::CKVRuntimeLoggerProfile(std::wstring strFile, LONG lLine, std::wstring strFunction,
                                                 std::wstring strName, CProfileSlot* pSlot)
    : m_strFile(std::move(strFile)),
      m_lLine(lLine),
      m_strFunction(std::move(strFunction)),
      m_strName(std::move(strName)),
      m_pSlot(pSlot) {}

CKVRuntimeLoggerProfile::~CKVRuntimeLoggerProfile() {
  if (m_pCollector) m_pCollector->UnregisterProfile(this);
  DisableSlot();
}

void CKVRuntimeLoggerProfile::DisableSlot() {
  if (m_pSlot) m_pSlot->Disable();
}

void CKVRuntimeLoggerProfile::AddCall(LONGLONG llTicks) {
  m_ullCount.fetch_add(1, std::memory_order_relaxed);
  m_llTotal.fetch_add(llTicks, std::memory_order_relaxed);
  LONGLONG llMax = m_llMax.load(std::memory_order_relaxed);
  // compare_exchange_weak reloads llMax on failure, so the loop ends once llTicks is stored or
  // another thread stored one at least as large, e.g. max 5 and ticks 9 stores 9 unless 12 came
  // first.
  while (llTicks > llMax && !m_llMax.compare_exchange_weak(llMax, llTicks, std::memory_order_relaxed)) {
  }
}

}  // namespace KVRuntimeLogger
