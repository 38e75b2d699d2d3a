/*
 * Out-of-line helpers of traced members: the text of an integer value, sending one event record
 * through the thread's logger, and a process-wide copy counter.
 */
#include "logger/TracedMember.h"

#include <unistd.h>

#include <atomic>

namespace KVRuntimeLogger {

std::wstring TracedValueText(LONGLONG llValue) {
  // Shows the same 64 bits in both views: -1 gives 0xFFFFFFFFFFFFFFFF / -1.
  return Format(L"0x%016llX / %lld", static_cast<unsigned long long>(llValue), static_cast<long long>(llValue));
}

void ReportTracedMember(LONG lSeverity, const std::wstring& strCategory, const std::wstring& strOwnerType,
                        LONGLONG llOwnerAddress, const std::wstring& strMember, const std::wstring& strValue) {
  CKVRuntimeLoggerAPI* pLogger = GetThreadLogger();
  if (!pLogger) return;
  pLogger->LogEvent(lSeverity, strCategory.c_str(), static_cast<DWORD>(::getpid()), static_cast<DWORD>(::gettid()),
                    strOwnerType.c_str(), llOwnerAddress, strMember.c_str(), strValue.c_str(), true);
}

int NextTracedMemberCopyNumber() {
  static std::atomic<int> nCopies{0};
  // Atomic post-increment, so concurrent copies get distinct numbers and the first copy gets 0.
  return nCopies++;
}

}  // namespace KVRuntimeLogger
