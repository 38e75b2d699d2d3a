// The process's profiles collector: it holds the profile records and, as
// profiled calls tick it, reports all of them through the logger of the
// ticking thread at the 1st, 2nd, 4th, 7th, 11th, 16th ... tick (after the
// n-th report the next comes n ticks later).
#pragma once

#include <atomic>
#include <mutex>
#include <set>

#include "logger/KVRuntimeLoggerProfile.h"

namespace KVRuntimeLogger {

struct IKVRuntimeLoggerProfilesCollector {
  // The collector owns a registered record until it is unregistered.
  virtual void RegisterProfile(CKVRuntimeLoggerProfile* pProfile) = 0;
  virtual void UnregisterProfile(CKVRuntimeLoggerProfile* pProfile) = 0;
  virtual void Tick() = 0;
  virtual void ReportAll() = 0;
  virtual ~IKVRuntimeLoggerProfilesCollector() = default;
};

class CKVRuntimeLoggerProfilesCollector final : public IKVRuntimeLoggerProfilesCollector {
 public:
  CKVRuntimeLoggerProfilesCollector() = default;
  // Destroys every record still registered.
  ~CKVRuntimeLoggerProfilesCollector() override;
  CKVRuntimeLoggerProfilesCollector(const CKVRuntimeLoggerProfilesCollector&) = delete;
  CKVRuntimeLoggerProfilesCollector& operator=(const CKVRuntimeLoggerProfilesCollector&) = delete;

  void RegisterProfile(CKVRuntimeLoggerProfile* pProfile) override;
  void UnregisterProfile(CKVRuntimeLoggerProfile* pProfile) override;
  void Tick() override;
  // Each record as one profile record: count, then 0.0, the longest and the
  // total time in seconds.
  void ReportAll() override;

 private:
  std::mutex m_lock;  // the records; held while reporting
  std::set<CKVRuntimeLoggerProfile*> m_profiles;
  std::atomic<LONG> m_lTicks{0};
  std::atomic<LONG> m_lThreshold{0};
};

// The process's collector, made on the first request by a thread with a
// logger and destroyed when the module unloads; null before that for a
// thread without a logger.
IKVRuntimeLoggerProfilesCollector* GetProfilesCollector();

}  // namespace KVRuntimeLogger
