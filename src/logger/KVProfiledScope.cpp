/*
 * Makes each profiled function's record once and times its calls. Fill runs under one process-wide
 * lock, so threads racing on a function's first call create a single record. A scope reads the
 * counter only when it got a record; its destructor adds the elapsed nanoseconds and ticks the
 * collector.
 */
#include "logger/KVProfiledScope.h"

#include <memory>
#include <mutex>

#include "logger/KVPerformanceCounter.h"
#include "logger/KVRuntimeLoggerAPI.h"
#include "logger/KVRuntimeLoggerProfilesCollector.h"

namespace KVRuntimeLogger {
namespace {

std::mutex g_profileLock;  // making records

}  // namespace

void CProfileSlot::Fill(LPCWSTR pszName, const std::source_location& where) {
  std::lock_guard<std::mutex> guard(g_profileLock);
  // Another thread may have filled the slot between Acquire's load and taking the lock.
  if (m_eState.load(std::memory_order_relaxed) != State::Empty) return;
  IKVRuntimeLoggerProfilesCollector* pCollector = GetThreadLogger() ? GetProfilesCollector() : nullptr;
  // With no logger or no collector, the slot is disabled for good.
  if (!pCollector) {
    m_eState.store(State::Disabled, std::memory_order_release);
    return;
  }
  auto pProfile = std::make_unique<CKVRuntimeLoggerProfile>(
      SourceFileName(where.file_name()), static_cast<LONG>(where.line()), FunctionName(where.function_name()),
      pszName ? pszName : L"", this);
  pCollector->RegisterProfile(pProfile.get());
  m_pProfile = pProfile.release();
  // The release store publishes m_pProfile to Acquire's acquire load only after the record has
  // been registered.
  m_eState.store(State::Record, std::memory_order_release);
}

CProfiledScope::CProfiledScope(CProfileSlot& slot, LPCWSTR pszName, const std::source_location& where)
    : m_pProfile(slot.Acquire(pszName, where)) {
  if (m_pProfile) m_llStart = ReadPerformanceCounter();
}

CProfiledScope::~CProfiledScope() {
  if (!m_pProfile) return;
  m_pProfile->AddCall(ReadPerformanceCounter() - m_llStart);
  if (IKVRuntimeLoggerProfilesCollector* pCollector = GetProfilesCollector()) {
    try {
      // Tick may throw, and a destructor must not.
      pCollector->Tick();
    } catch (...) {
      // A report that could not be logged is dropped.
    }
  }
}

}  // namespace KVRuntimeLogger
