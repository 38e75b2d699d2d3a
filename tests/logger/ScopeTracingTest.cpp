/*
 * Checks the tracing helpers: the checked-step macros with ExitScopeResultLogger,
 * LogOutParameterOnExit and TracedMember. Steps is a sample function in which the first failing
 * check logs its source text and returns. The exit-scope logger then logs the final HRESULT unless
 * it was dismissed. FillOut shows how an out parameter is logged when the pointer is null and when
 * it is set. SOwner and the copy test show the event records that TracedMember sends when it is
 * created, copied or changed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "FakeLogger.h"
#include "logger/ExitScopeResultLogger.h"
#include "logger/KVCheckedSteps.h"
#include "logger/LogOutParameterOnExit.h"
#include "logger/TracedMember.h"

namespace {

using namespace KVRuntimeLogger;

HRESULT Fail() { return E_FAIL; }

// A function in the component's style: checked steps under an exit-scope logger.
HRESULT Steps(int nStep, const int* pIn, int** ppOut, LPCWSTR pszScope = nullptr, bool bDismiss = false) {
  HRESULT hr = S_OK;
  // Given hr, the exit logger reports the value hr has when the scope ends, which is the value of
  // the failing step.
  ExitScopeResultLogger exitLog(LogSeverityError, KV_LOG_CATEGORY, hr, pszScope);
  if (bDismiss) exitLog.Dismiss();
  const int nCount = nStep;
  KV_CHECK_POINTER(hr, pIn);
  KV_CHECK_RETVAL(hr, ppOut);
  KV_CHECK_CALL(hr, nStep == 1 ? Fail() : S_OK);
  // S_FALSE passes the check but is stored in hr, which is why case 0 returns S_FALSE.
  KV_CHECK_EXPR(hr, nStep == 2 ? E_OUTOFMEMORY : S_FALSE);
  // A false condition sets hr to E_UNEXPECTED, as the table below expects.
  KV_CHECK_CONDITION(hr, nCount != 3);
  return hr;
}

// Each case makes one check fail and expects two lines: the step's line, then the exit line. The
// success case writes no lines at all.
TEST(CheckedSteps, FailedStepsLogTheirSourceTextAndEndTheFunction) {
  const int n = 0;
  int* pOut = nullptr;
  struct {
    int nStep;
    const int* pIn;
    int** ppOut;
    HRESULT hrExpected;
    const wchar_t* pszStepLine;  // null: no line at all
  } cases[] = {
      {0, &n, &pOut, S_FALSE, nullptr},
      {1, &n, &pOut, E_FAIL, L"ERROR: hr=0x80004005 (\"Unspecified error\"), from call nStep == 1 ? Fail() : S_OK"},
      {2, &n, &pOut, E_OUTOFMEMORY,
       L"ERROR: hr=0x8007000E (\"Not enough memory resources are available to complete this operation.\"), from "
       L"expression nStep == 2 ? E_OUTOFMEMORY : S_FALSE"},
      {3, &n, &pOut, E_UNEXPECTED, L"ERROR: nCount != 3 is false"},
      {0, nullptr, &pOut, E_POINTER, L"ERROR: pointer pIn is null"},
      {0, &n, nullptr, E_POINTER, L"ERROR: retval pointer ppOut is null"},
  };
  for (const auto& c : cases) {
    // A fresh fake for each case keeps the record counts separate per case.
    CRegisteredFakeLogger fake;
    HRESULT hr = S_OK;
    RunOnNewThread([&] { hr = Steps(c.nStep, c.pIn, c.ppOut); });
    EXPECT_EQ(hr, c.hrExpected) << c.nStep;
    const auto records = fake->Records(SFakeRecord::kLog);
    if (!c.pszStepLine) {
      EXPECT_TRUE(records.empty());
      continue;
    }
    // The failing step's line, then the exit scope's line.
    ASSERT_EQ(records.size(), 2u) << c.pszStepLine;
    EXPECT_EQ(records[0].strText, c.pszStepLine);
    EXPECT_EQ(records[0].lSeverity, LogSeverityError);
    EXPECT_EQ(records[0].strCategory, L"KVThumbnailStore");
    EXPECT_EQ(records[0].strFile, L"ScopeTracingTest.cpp");
    EXPECT_EQ(records[0].strFunction, L"{anonymous}::Steps");
    const std::wstring strExit =
        Format(L"{anonymous}::Steps failed on exit scope: HRESULT 0x%08x (\"", static_cast<unsigned>(c.hrExpected));
    EXPECT_EQ(records[1].strText.rfind(strExit, 0), 0u) << records[1].strText;
    EXPECT_EQ(records[1].strFunction, L"{anonymous}::Steps");
  }
}

// The first call writes two lines, which Clear removes. The dismissed call still writes its step
// line but no exit line, leaving 1. The last call adds a step line and an exit line, giving 3, and
// the named scope shows up as "(loading)".
TEST(CheckedSteps, ExitScopeWithScopeNameAndDismissed) {
  CRegisteredFakeLogger fake;
  const int n = 0;
  int* pOut = nullptr;
  RunOnNewThread([&] {
    Steps(1, &n, &pOut, L"loading");
    fake->Clear();
    EXPECT_EQ(Steps(1, &n, &pOut, nullptr, /*bDismiss=*/true), E_FAIL);
  });
  // After Clear only the dismissed call's step line is left.
  EXPECT_EQ(fake->Messages().size(), 1u);
  RunOnNewThread([&] { Steps(1, &n, &pOut, L"loading"); });
  const auto messages = fake->Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[2], L"{anonymous}::Steps failed on exit scope (loading): HRESULT 0x80004005 (\"Unspecified error\")");
}

// Converts a number to its decimal text.
struct SConvertNumber {
  std::wstring operator()(LONG l) const { return std::to_wstring(l); }
};
// Returns null for false; a null result is printed as empty text after "= ".
struct SConvertFlag {
  LPCWSTR operator()(bool b) const { return b ? L"yes" : nullptr; }
};

template <class T, class Converter>
HRESULT FillOut(T* pOut, T value) {
  LogOutParameterOnExit<T, Converter> logOut(pOut, L"pOut", LogSeverityInfo, L"CAT");
  if (!pOut) return E_POINTER;
  *pOut = value;
  return S_OK;
}

TEST(OutParameterLogger, LogsTheValueAtExitOrTheNullPointerAtOnce) {
  CRegisteredFakeLogger fake;
  RunOnNewThread([] {
    LONG l = 0;
    bool b = false;
    FillOut<LONG, SConvertNumber>(&l, 7);
    // Only the "pointer is NULL" line appears; no exit line follows it.
    FillOut<LONG, SConvertNumber>(nullptr, 7);
    FillOut<bool, SConvertFlag>(&b, true);
    FillOut<bool, SConvertFlag>(&b, false);
  });
  EXPECT_EQ(fake->Messages(), (std::vector<std::wstring>{
                                  L"return with out parameter pOut = 7",
                                  L"out parameter pOut pointer is NULL",
                                  L"return with out parameter pOut = yes",
                                  L"return with out parameter pOut = ",
                              }));
  const auto records = fake->Records(SFakeRecord::kLog);
  EXPECT_EQ(records[0].lSeverity, LogSeverityInfo);
  EXPECT_EQ(records[0].strFunction, L"{anonymous}::FillOut");
}

// Without a logger the return codes stay the same and nothing is logged.
TEST(OutParameterLogger, SilentWithoutLogger) {
  RunOnNewThread([] {
    LONG l = 0;
    EXPECT_EQ((FillOut<LONG, SConvertNumber>(nullptr, 1)), E_POINTER);
    EXPECT_EQ((FillOut<LONG, SConvertNumber>(&l, 1)), S_OK);
  });
}

struct SOwner {
  // Each member names its owner (this) and the owner's type, which appear in its event records.
  TracedMember<LONGLONG> m_i64Size{42, L"m_i64Size", LogSeverityTrace, L"CAT", this, L"SOwner"};
  TracedMember<std::wstring> m_strName{L"first", L"m_strName", LogSeverityInfo, L"CAT", this, L"SOwner"};
};

// Constructing each member reports its first value, which gives events 0 and 1. Assigning an equal
// value reports nothing. Numbers print as 16 hex digits and the decimal value, so -1 gives all
// F's.
TEST(TracedMember, ReportsEveryChangeOfValue) {
  CRegisteredFakeLogger fake;
  const void* pOwner = nullptr;
  RunOnNewThread([&] {
    SOwner owner;
    pOwner = &owner;
    owner.m_i64Size = 42;  // equal: no report
    owner.m_i64Size = -1;
    owner.m_strName = L"second";
    owner.m_strName = L"second";
    EXPECT_EQ(owner.m_i64Size.Get(), -1);
  });
  const auto events = fake->Records(SFakeRecord::kEvent);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].strText, L"m_i64Size");
  EXPECT_EQ(events[0].strValue, L"0x000000000000002A / 42");
  EXPECT_EQ(events[0].lSeverity, LogSeverityTrace);
  EXPECT_EQ(events[0].strFunction, L"SOwner");  // the owner's type name
  const auto address = reinterpret_cast<std::uintptr_t>(pOwner);
  // The owner's address is split into its low and high 32 bits.
  EXPECT_EQ(events[0].dwLow, static_cast<DWORD>(address));
  EXPECT_EQ(events[0].dwHigh, static_cast<DWORD>(address >> 32));
  EXPECT_EQ(events[0].bFlag, VARIANT_TRUE);
  EXPECT_EQ(events[0].lProcessId, ::getpid());
  EXPECT_EQ(events[1].strValue, L"first");
  EXPECT_EQ(events[2].strValue, L"0xFFFFFFFFFFFFFFFF / -1");
  EXPECT_EQ(events[3].strValue, L"second");
}

// Each copy reports its value under the name "m_n <copy N>", with consecutive N. Assigning an
// equal value adds nothing, so there are three events. The owner address 0xFFFFFFFF80000010 splits
// into low 0x80000010 and high 0xFFFFFFFF.
TEST(TracedMember, CopiesAreNumberedAndOwnerAddressesSignExtended) {
  CRegisteredFakeLogger fake;
  RunOnNewThread([] {
    TracedMember<int> member(5, L"m_n", LogSeverityTrace, L"CAT",
                             reinterpret_cast<const void*>(static_cast<std::uintptr_t>(0xFFFFFFFF80000010ull)), L"T");
    TracedMember<int> first(member);
    TracedMember<int> second(member);
    second = first;  // equal value: no report
  });
  const auto events = fake->Records(SFakeRecord::kEvent);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].dwLow, 0x80000010u);
  EXPECT_EQ(events[0].dwHigh, 0xFFFFFFFFu);
  int nFirst = -1;
  int nSecond = -1;
  // swscanf returns how many fields it converted, so 1 means the copy number was read.
  ASSERT_EQ(std::swscanf(events[1].strText.c_str(), L"m_n <copy %d>", &nFirst), 1) << events[1].strText;
  ASSERT_EQ(std::swscanf(events[2].strText.c_str(), L"m_n <copy %d>", &nSecond), 1) << events[2].strText;
  EXPECT_EQ(nSecond, nFirst + 1);
  EXPECT_EQ(events[2].strValue, L"0x0000000000000005 / 5");
}

}  // namespace
