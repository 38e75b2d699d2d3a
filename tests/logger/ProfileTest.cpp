/*
 * Checks the profiles collector and the KV_PROFILE_SCOPE macro against a fake logger.
 * ReportingTicks drives Tick and records which ticks added profile records. The collector tests
 * check the reporting schedule, the content of a record, that deleted profiles drop out, and that
 * nothing happens without a logger. The last test checks the process-wide collector through
 * profiled functions, including one whose first call ran without a logger.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FakeLogger.h"
#include "logger/KVPerformanceCounter.h"
#include "logger/KVProfiledScope.h"
#include "logger/KVRuntimeLoggerProfilesCollector.h"

namespace {

using namespace KVRuntimeLogger;

// The ticks after which a collector reported, among the first nTicks.
std::vector<int> ReportingTicks(IKVRuntimeLoggerProfilesCollector& collector, CFakeLogger* pFake, int nTicks) {
  // Compares the number of profile records before and after each Tick. A tick counts once, however
  // many records it added.
  std::vector<int> ticks;
  std::size_t nSeen = pFake->Records(SFakeRecord::kProfile).size();
  for (int i = 1; i <= nTicks; ++i) {
    collector.Tick();
    const std::size_t nNow = pFake->Records(SFakeRecord::kProfile).size();
    if (nNow != nSeen) ticks.push_back(i);
    nSeen = nNow;
  }
  return ticks;
}

TEST(ProfilesCollector, ReportsAtTheFirstSecondFourthSeventhEleventhTick) {
  CRegisteredFakeLogger fake;
  RunOnNewThread([&] {
    CKVRuntimeLoggerProfilesCollector collector;
    auto* pProfile = new CKVRuntimeLoggerProfile(L"F.cpp", 7, L"C::F", L"");
    collector.RegisterProfile(pProfile);
    pProfile->AddCall(5);
    pProfile->AddCall(3);
    // The gaps between reports grow by one each time: 1, 2, 3, 4, 5, 6, 7.
    EXPECT_EQ(ReportingTicks(collector, fake.operator->(), 30), (std::vector<int>{1, 2, 4, 7, 11, 16, 22, 29}));
  });
  const auto reports = fake->Records(SFakeRecord::kProfile);
  ASSERT_FALSE(reports.empty());
  const SFakeRecord& r = reports[0];
  EXPECT_EQ(r.lSeverity, 0);
  EXPECT_EQ(r.strCategory, L"PROFILE");
  EXPECT_EQ(r.strFile, L"F.cpp");
  EXPECT_EQ(r.lLine, 7);
  EXPECT_EQ(r.strFunction, L"C::F");
  EXPECT_EQ(r.strText, L"");
  // dwLow and dwHigh carry the number of calls, 2 here, as low and high halves.
  EXPECT_EQ(r.dwLow, 2u);
  EXPECT_EQ(r.dwHigh, 0u);
  const double dFrequency = static_cast<double>(kPerformanceFrequency);
  EXPECT_EQ(r.dTimes[0], 0.0);
  // The times are the added ticks divided by kPerformanceFrequency: 5, and then 8 = 5 + 3 for both
  // calls.
  EXPECT_DOUBLE_EQ(r.dTimes[1], 5 / dFrequency);
  EXPECT_DOUBLE_EQ(r.dTimes[2], 8 / dFrequency);
}

TEST(ProfilesCollector, DestroyedRecordsLeaveTheCollector) {
  CRegisteredFakeLogger fake;
  RunOnNewThread([&] {
    CKVRuntimeLoggerProfilesCollector collector;
    auto* pKept = new CKVRuntimeLoggerProfile(L"F.cpp", 1, L"Kept", L"");
    auto* pGone = new CKVRuntimeLoggerProfile(L"F.cpp", 2, L"Gone", L"");
    collector.RegisterProfile(pKept);
    collector.RegisterProfile(pGone);
    // Deleting a registered profile takes it out of the collector, so ReportAll reports only Kept.
    delete pGone;
    collector.ReportAll();
    // The collector destroys pKept.
  });
  const auto reports = fake->Records(SFakeRecord::kProfile);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].strFunction, L"Kept");
}

// Nothing is asserted: the test passes when Tick and ReportAll on a thread without a logger run
// without failing.
TEST(ProfilesCollector, ReportsNothingWithoutLogger) {
  RunOnNewThread([] {
    CKVRuntimeLoggerProfilesCollector collector;
    collector.RegisterProfile(new CKVRuntimeLoggerProfile(L"F.cpp", 1, L"F", L""));
    collector.Tick();
    collector.ReportAll();
  });
}

int ProfiledWork(int n) {
  KV_PROFILE_SCOPE();
  return n * 2;
}

int NamedProfiledWork(int n) {
  KV_PROFILE_SCOPE(L"named");
  return n + 1;
}

// Ticks of the process's collector come from every profiled call, so this is
// the one test that makes profiled calls on threads with a logger.
TEST(ProfiledScope, FirstCallsReportAtOnceAndUnloggedFirstCallsDisable) {
  // The first call of NamedProfiledWork comes from a thread without a logger.
  RunOnNewThread([] {
    // No collector is set up for a thread without a logger.
    EXPECT_EQ(GetProfilesCollector(), nullptr);
    NamedProfiledWork(1);
  });
  CRegisteredFakeLogger fake;
  std::vector<std::size_t> reportsAfterCall;
  RunOnNewThread([&] {
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(ProfiledWork(i), 2 * i);
      NamedProfiledWork(i);
      reportsAfterCall.push_back(fake->Records(SFakeRecord::kProfile).size());
    }
    EXPECT_NE(GetProfilesCollector(), nullptr);
  });
  // Reports after the 1st, 2nd and 4th tick, each of the one record.
  EXPECT_EQ(reportsAfterCall, (std::vector<std::size_t>{1, 2, 2, 3}));
  const auto reports = fake->Records(SFakeRecord::kProfile);
  ASSERT_EQ(reports.size(), 3u);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].strFunction, L"{anonymous}::ProfiledWork");
    EXPECT_EQ(reports[i].strFile, L"ProfileTest.cpp");
    EXPECT_EQ(reports[i].strCategory, L"PROFILE");
    EXPECT_EQ(reports[i].dTimes[0], 0.0);
    EXPECT_LE(reports[i].dTimes[1], reports[i].dTimes[2]);
  }
  // dwLow is the call count when the report was made: after 1, 2 and 4 calls.
  EXPECT_EQ(reports[0].dwLow, 1u);
  EXPECT_EQ(reports[1].dwLow, 2u);
  EXPECT_EQ(reports[2].dwLow, 4u);
}

}  // namespace
