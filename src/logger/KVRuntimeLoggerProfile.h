// The profile record of one profiled function: call count, total and longest
// time in performance-counter ticks. Made once, on the function's first call
// by a thread with a logger, and owned by the profiles collector.
#pragma once

#include <atomic>
#include <string>

#include "platform/com/ComTypes.h"

namespace KVRuntimeLogger {

struct IKVRuntimeLoggerProfilesCollector;
class CProfileSlot;

class CKVRuntimeLoggerProfile {
 public:
  CKVRuntimeLoggerProfile(std::wstring strFile, LONG lLine, std::wstring strFunction, std::wstring strName,
                          CProfileSlot* pSlot = nullptr);
  // Unregisters from the collector it is registered with.
  ~CKVRuntimeLoggerProfile();
  CKVRuntimeLoggerProfile(const CKVRuntimeLoggerProfile&) = delete;
  CKVRuntimeLoggerProfile& operator=(const CKVRuntimeLoggerProfile&) = delete;

  // One finished call. Concurrent calls are all counted.
  void AddCall(LONGLONG llTicks);

  // Set by the collector on registration and when it lets go of the record.
  void SetCollector(IKVRuntimeLoggerProfilesCollector* pCollector) { m_pCollector = pCollector; }
  // The record goes away: the function's slot stops using it.
  void DisableSlot();

  LONG Severity() const { return 0; }
  LPCWSTR Category() const { return L"PROFILE"; }
  const std::wstring& File() const { return m_strFile; }
  LONG Line() const { return m_lLine; }
  const std::wstring& Function() const { return m_strFunction; }
  const std::wstring& Name() const { return m_strName; }
  ULONGLONG Count() const { return m_ullCount.load(std::memory_order_relaxed); }
  LONGLONG TotalTicks() const { return m_llTotal.load(std::memory_order_relaxed); }
  LONGLONG MaxTicks() const { return m_llMax.load(std::memory_order_relaxed); }
  // A third tick field that nothing fills.
  LONGLONG UnusedTicks() const { return 0; }

 private:
  std::wstring m_strFile;
  LONG m_lLine;
  std::wstring m_strFunction;
  std::wstring m_strName;
  CProfileSlot* m_pSlot;
  IKVRuntimeLoggerProfilesCollector* m_pCollector = nullptr;
  std::atomic<ULONGLONG> m_ullCount{0};
  std::atomic<LONGLONG> m_llTotal{0};
  std::atomic<LONGLONG> m_llMax{0};
};

}  // namespace KVRuntimeLogger
