/*
 * Keeps one process-wide collector behind an atomic pointer, made lazily under g_collectorLock and
 * destroyed by a function-local static at unload. The collector reports its registered records
 * through the calling thread's logger. RegisterProfile, UnregisterProfile and ReportAll each hold
 * m_lock, so the record set cannot change during a report.
 */
#include "logger/KVRuntimeLoggerProfilesCollector.h"

#include <memory>

#include "logger/KVRuntimeLoggerAPI.h"

namespace KVRuntimeLogger {
namespace {

std::atomic<CKVRuntimeLoggerProfilesCollector*> g_pCollector{nullptr};
std::atomic<bool> g_bCollectorGone{false};
std::mutex g_collectorLock;  // making the collector

// Destroys the collector when the module unloads; none is made after that.
struct SCollectorOwner {
  std::unique_ptr<CKVRuntimeLoggerProfilesCollector> pCollector;
  // The pointer is cleared in the destructor body, before the unique_ptr member destroys the
  // collector; g_bCollectorGone stops a later call from making a new one.
  ~SCollectorOwner() {
    g_bCollectorGone = true;
    g_pCollector = nullptr;
  }
};

}  // namespace

CKVRuntimeLoggerProfilesCollector::~CKVRuntimeLoggerProfilesCollector() {
  std::lock_guard<std::mutex> guard(m_lock);
  for (CKVRuntimeLoggerProfile* pProfile : m_profiles) {
    // Clearing the collector first keeps the record's destructor from calling UnregisterProfile,
    // which would lock m_lock again while it is held here.
    pProfile->SetCollector(nullptr);
    delete pProfile;
  }
  m_profiles.clear();
}

void CKVRuntimeLoggerProfilesCollector::RegisterProfile(CKVRuntimeLoggerProfile* pProfile) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_profiles.insert(pProfile);
  pProfile->SetCollector(this);
}

void CKVRuntimeLoggerProfilesCollector::UnregisterProfile(CKVRuntimeLoggerProfile* pProfile) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_profiles.erase(pProfile) != 0) pProfile->SetCollector(nullptr);
}

void CKVRuntimeLoggerProfilesCollector::Tick() {
  // With both counters at 0 the first tick reports and raises the threshold to 1, and the second
  // reports too. After each report the ticks must climb from 0 to the raised threshold again.
  if (++m_lTicks < m_lThreshold.load()) return;
  ++m_lThreshold;
  m_lTicks = 0;
  ReportAll();
}

void CKVRuntimeLoggerProfilesCollector::ReportAll() {
  std::lock_guard<std::mutex> guard(m_lock);
  for (const CKVRuntimeLoggerProfile* pProfile : m_profiles) {
    CKVRuntimeLoggerAPI* pLogger = GetThreadLogger();
    if (!pLogger) continue;
    const LONGLONG llFrequency = pLogger->GetFrequency();
    // A frequency of 0 is taken as 1 to avoid dividing by zero; at 10000000 ticks per second a
    // total of 25000000 ticks reports 2.5.
    const double dFrequency = static_cast<double>(llFrequency == 0 ? 1 : llFrequency);
    pLogger->LogProfile(pProfile->Severity(), pProfile->Category(), pProfile->File().c_str(), pProfile->Line(),
                        pProfile->Function().c_str(), pProfile->Name().c_str(), pProfile->Count(),
                        static_cast<double>(pProfile->UnusedTicks()) / dFrequency,
                        static_cast<double>(pProfile->MaxTicks()) / dFrequency,
                        static_cast<double>(pProfile->TotalTicks()) / dFrequency);
  }
}

IKVRuntimeLoggerProfilesCollector* GetProfilesCollector() {
  if (CKVRuntimeLoggerProfilesCollector* pCollector = g_pCollector.load()) return pCollector;
  // A thread without a logger never makes the collector; the check repeated under the lock keeps
  // two threads from both making one.
  if (!GetThreadLogger()) return nullptr;
  std::lock_guard<std::mutex> guard(g_collectorLock);
  if (CKVRuntimeLoggerProfilesCollector* pCollector = g_pCollector.load()) return pCollector;
  if (g_bCollectorGone) return nullptr;
  static SCollectorOwner owner;
  owner.pCollector = std::make_unique<CKVRuntimeLoggerProfilesCollector>();
  g_pCollector = owner.pCollector.get();
  return g_pCollector;
}

}  // namespace KVRuntimeLogger
