// Profiled functions. One macro at the top of a function times every call:
//
//   HRESULT CKVThumbnailIconStore::GetThumbnailUri(...) {
//     KV_PROFILE_SCOPE();              // record named "" (the usual form)
//     KV_PROFILE_SCOPE(L"decode");     // or with a name of its own
//
// One per block: the macro declares variables of fixed names. The record
// carries the file, line and function of the macro's place. It is
// made on the function's first call; when the thread of that first call has
// no logger, the function stays unprofiled for the life of the process. Each
// finished call ticks the profiles collector, which reports all records now
// and then (see KVRuntimeLoggerProfilesCollector.h).
#pragma once

#include <atomic>
#include <source_location>

#include "logger/KVRuntimeLoggerProfile.h"

namespace KVRuntimeLogger {

// The static slot of one profiled function: empty, then a record or disabled,
// once.
class CProfileSlot {
 public:
  constexpr CProfileSlot() = default;

  // The record to count a call in, or null when the function is unprofiled.
  CKVRuntimeLoggerProfile* Acquire(LPCWSTR pszName, const std::source_location& where) {
    if (m_eState.load(std::memory_order_acquire) == State::Empty) Fill(pszName, where);
    return m_eState.load(std::memory_order_acquire) == State::Record ? m_pProfile : nullptr;
  }
  // The record is gone (the collector was destroyed).
  void Disable() { m_eState.store(State::Disabled, std::memory_order_release); }

 private:
  enum class State { Empty, Record, Disabled };
  // Under the process-wide profile lock, re-checking the state.
  void Fill(LPCWSTR pszName, const std::source_location& where);

  std::atomic<State> m_eState{State::Empty};
  CKVRuntimeLoggerProfile* m_pProfile = nullptr;
};

// Times one call of a profiled function.
class CProfiledScope {
 public:
  CProfiledScope(CProfileSlot& slot, LPCWSTR pszName,
                 const std::source_location& where = std::source_location::current());
  ~CProfiledScope();
  CProfiledScope(const CProfiledScope&) = delete;
  CProfiledScope& operator=(const CProfiledScope&) = delete;

 private:
  CKVRuntimeLoggerProfile* m_pProfile;
  LONGLONG m_llStart = 0;
};

}  // namespace KVRuntimeLogger

// The one profiled-scope macro: an optional wide string literal names the record.
#define KV_PROFILE_SCOPE(...)                                    \
  static ::KVRuntimeLogger::CProfileSlot kvProfileSlot_;         \
  ::KVRuntimeLogger::CProfiledScope kvProfiledScope_(kvProfileSlot_, L"" __VA_ARGS__)
