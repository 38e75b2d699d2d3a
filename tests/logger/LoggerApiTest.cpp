/*
 * Tests the logging API's formatting helpers and how each thread chooses a sink, using
 * CFakeLogger. Format, SourceFileName and FunctionName are checked as pure functions. The
 * ThreadLogger tests register a fake with CRegisteredFakeLogger and log from a new thread through
 * RunOnNewThread, because a thread picks its sink on its first log call and keeps it. After the
 * thread joins, the fake's Records and Messages show what the API forwarded: ids, call sites,
 * split 64-bit values, questions with remembered answers, dumps, and the plain log lines used when
 * the question and dump interfaces are refused.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "FakeLogger.h"
#include "logger/KVRuntimeLoggerAPI.h"

namespace {

using namespace KVRuntimeLogger;

TEST(LoggerFormat, FormatsWithoutLengthLimit) {
  EXPECT_EQ(Format(L"%ls=%d%%", L"x", 5), L"x=5%");
  // A null format gives an empty string, and a 100000-character argument comes back whole.
  EXPECT_EQ(Format(nullptr), L"");
  const std::wstring strLong(100000, L'a');
  EXPECT_EQ(Format(L"<%ls>", strLong.c_str()), L"<" + strLong + L">");
  EXPECT_EQ(Format(L"%ls", L"\u00e4\U0001F600"), L"\u00e4\U0001F600");
}

TEST(LoggerFormat, SourceFileNames) {
  // Keeps what follows the last '/' or '\\'; a null name gives an empty string.
  EXPECT_EQ(SourceFileName("/src/logger/KVRuntimeLoggerAPI.cpp"), L"KVRuntimeLoggerAPI.cpp");
  EXPECT_EQ(SourceFileName("C:\\src\\Store.cpp"), L"Store.cpp");
  EXPECT_EQ(SourceFileName("Plain.cpp"), L"Plain.cpp");
  EXPECT_EQ(SourceFileName(nullptr), L"");
}

TEST(LoggerFormat, FunctionNamesFromSignatures) {
  struct {
    const char* signature;
    const wchar_t* name;
  } cases[] = {
      {"HRESULT CKVThumbnailIconExtractor::ExtractThumbnail(BSTR, BSTR, LONG, LONG, IStream**)",
       L"CKVThumbnailIconExtractor::ExtractThumbnail"},
      {"int main()", L"main"},
      {"void {anonymous}::Helper()", L"{anonymous}::Helper"},
      {"virtual int C::f() const", L"C::f"},
      {"static std::vector<std::__cxx11::basic_string<char> > C::g(int)", L"C::g"},
      {"C::C()", L"C::C"},
      {"C::~C()", L"C::~C"},
      {"bool C::operator<(const C&) const", L"C::operator<"},
      {"bool operator>(const C&, const C&)", L"operator>"},
      {"void C::operator()()", L"C::operator()"},
      {"T C::t(T) [with T = int]", L"C::t"},
      {"void D<T>::h() [with T = int]", L"D<T>::h"},
      {"C::operator()()::<lambda(int)>", L"C::operator()()::<lambda(int)>"},
      {"", L""},
  };
  // The return type, static and virtual, the parameters, a trailing const and "[with ...]" are
  // dropped. Operator names keep their symbols, and the lambda signature is kept whole.
  for (const auto& c : cases) EXPECT_EQ(FunctionName(c.signature), c.name) << c.signature;
  EXPECT_EQ(FunctionName(nullptr), L"");
}

TEST(ThreadLogger, NoSinkGivesNullEveryTime) {
  RunOnNewThread([] {
    EXPECT_EQ(GetThreadLogger(), nullptr);
    EXPECT_EQ(GetThreadLogger(), nullptr);
    // Without a sink, Log does nothing and must not fail.
    Log(LogSeverityError, L"CAT", L"nobody hears %d", 1);
  });
}

TEST(ThreadLogger, SinkIsChosenOncePerThread) {
  RunOnNewThread([] {
    ASSERT_EQ(GetThreadLogger(), nullptr);
    // A logger that starts later is seen only by threads that log first after it.
    CRegisteredFakeLogger fake;
    ASSERT_TRUE(fake.IsRegistered());
    // Still null: this thread chose no sink before the fake was registered. The inner new thread
    // below chooses after it and so finds the fake.
    EXPECT_EQ(GetThreadLogger(), nullptr);
    RunOnNewThread([] { EXPECT_NE(GetThreadLogger(), nullptr); });
  });
}

TEST(ThreadLogger, ForwardsRecordsWithTheThreadsIds) {
  CRegisteredFakeLogger fake;
  LONG lThreadId = 0;
  RunOnNewThread([&] {
    CKVRuntimeLoggerAPI* pLogger = GetThreadLogger();
    ASSERT_NE(pLogger, nullptr);
    // A second call returns the same pointer, not a new lookup.
    EXPECT_EQ(GetThreadLogger(), pLogger);
    lThreadId = static_cast<LONG>(::gettid());
    pLogger->Log(LogSeverityWarning, L"CAT", L"File.cpp", 12, L"F", L"50% done");
    // All-null arguments still reach the fake, which records the null category through
    // bNullCategory.
    pLogger->Log(LogSeverityInfo, nullptr, nullptr, 0, nullptr, nullptr);
  });
  const auto records = fake->Records(SFakeRecord::kLog);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].lSeverity, LogSeverityWarning);
  EXPECT_EQ(records[0].strCategory, L"CAT");
  EXPECT_EQ(records[0].lProcessId, ::getpid());
  EXPECT_EQ(records[0].lThreadId, lThreadId);
  EXPECT_EQ(records[0].strFile, L"File.cpp");
  EXPECT_EQ(records[0].lLine, 12);
  EXPECT_EQ(records[0].strFunction, L"F");
  EXPECT_EQ(records[0].strText, L"50% done");
  EXPECT_TRUE(records[1].bNullCategory);
  EXPECT_EQ(records[1].lThreadId, lThreadId);
}

TEST(ThreadLogger, LogTemplateNamesTheCallSite) {
  CRegisteredFakeLogger fake;
  int nLine = 0;
  RunOnNewThread([&] {
    // The line of the Log call just below.
    nLine = __LINE__ + 1;
    Log(LogSeverityInfo, L"CAT", L"LoadThumbnail URI %ls", L"file:///a%20b.jpg");
    // With no arguments the text is forwarded verbatim.
    Log(LogSeverityInfo, L"CAT", L"verbatim %s %d");
  });
  const auto records = fake->Records(SFakeRecord::kLog);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].strText, L"LoadThumbnail URI file:///a%20b.jpg");
  EXPECT_EQ(records[0].strFile, L"LoggerApiTest.cpp");
  EXPECT_EQ(records[0].lLine, nLine);
  // find is used because the recorded name only has to contain the test body's name.
  EXPECT_NE(records[0].strFunction.find(L"ThreadLogger_LogTemplateNamesTheCallSite_Test::TestBody"),
            std::wstring::npos)
      << records[0].strFunction;
  EXPECT_EQ(records[1].strText, L"verbatim %s %d");
}

TEST(ThreadLogger, ForwardsEventsAndProfilesWithSplitHalves) {
  CRegisteredFakeLogger fake;
  RunOnNewThread([] {
    CKVRuntimeLoggerAPI* pLogger = GetThreadLogger();
    ASSERT_NE(pLogger, nullptr);
    // 0xFFFFFFFF80000010 arrives as low 0x80000010 and high 0xFFFFFFFF, and true arrives as
    // VARIANT_TRUE.
    pLogger->LogEvent(0, L"CAT", 11, 22, L"COwner", static_cast<LONGLONG>(0xFFFFFFFF80000010ull), L"m_x", L"1",
                      true);
    // 0x100000002 splits into low 2 and high 1.
    pLogger->LogEvent(0, L"CAT", 11, 22, L"COwner", 0x100000002ll, L"m_x", L"2", false);
    // The count 0x500000007 splits into low 7 and high 5.
    pLogger->LogProfile(0, L"PROFILE", L"F.cpp", 3, L"F", L"", 0x500000007ull, 0.0, 1.5, 2.5);
  });
  const auto events = fake->Records(SFakeRecord::kEvent);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].lProcessId, 11);  // the caller's ids, not the thread's
  EXPECT_EQ(events[0].lThreadId, 22);
  EXPECT_EQ(events[0].dwLow, 0x80000010u);
  EXPECT_EQ(events[0].dwHigh, 0xFFFFFFFFu);
  EXPECT_EQ(events[0].bFlag, VARIANT_TRUE);
  EXPECT_EQ(events[1].dwLow, 2u);
  EXPECT_EQ(events[1].dwHigh, 1u);
  EXPECT_EQ(events[1].bFlag, VARIANT_FALSE);
  const auto profiles = fake->Records(SFakeRecord::kProfile);
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].dwLow, 7u);
  EXPECT_EQ(profiles[0].dwHigh, 5u);
  EXPECT_EQ(profiles[0].dTimes[2], 2.5);
}

TEST(ThreadLogger, QuestionsAndRememberedAnswers) {
  CRegisteredFakeLogger fake;
  fake->m_lAnswer = 7;
  RunOnNewThread([&] {
    CKVRuntimeLoggerAPI* pLogger = GetThreadLogger();
    ASSERT_NE(pLogger, nullptr);
    // The last argument is false, so the answer is not remembered and both calls reach the fake.
    EXPECT_EQ(pLogger->AskQuestion(2, L"CAT", L"F.cpp", 1, L"F", L"Retry?", L"once", 3, false), 7);
    EXPECT_EQ(pLogger->AskQuestion(2, L"CAT", L"F.cpp", 1, L"F", L"Retry?", L"once", 3, false), 7);
    // Remembered: asked once, then answered from the cache, on any thread.
    EXPECT_EQ(pLogger->AskQuestion(2, L"CAT", L"F.cpp", 5, L"F", L"Keep?", L"x", 3, true), 7);
    fake->m_lAnswer = 8;
    // The fake would now answer 8, but Keep? with "x" is answered 7 from the cache.
    EXPECT_EQ(pLogger->AskQuestion(2, L"CAT", L"F.cpp", 5, L"F", L"Keep?", L"x", 3, true), 7);
    RunOnNewThread([] {
      EXPECT_EQ(GetThreadLogger()->AskQuestion(2, L"CAT", L"F.cpp", 5, L"F", L"Keep?", L"x", 3, true), 7);
    });
    // Another second text is another question.
    EXPECT_EQ(pLogger->AskQuestion(2, L"CAT", L"F.cpp", 5, L"F", L"Keep?", L"y", 3, true), 8);
    // An unanswered question gives the default and is not remembered.
    fake->m_hrAnswer = E_FAIL;
    // The fake fails, so the default 3 is returned and nothing is remembered; the repeat below
    // asks again and gets 8.
    EXPECT_EQ(pLogger->AskQuestion(2, L"CAT", L"F.cpp", 9, L"F", L"Lost?", nullptr, 3, true), 3);
    fake->m_hrAnswer = S_OK;
    EXPECT_EQ(pLogger->AskQuestion(2, L"CAT", L"F.cpp", 9, L"F", L"Lost?", nullptr, 3, true), 8);
  });
  const auto questions = fake->Records(SFakeRecord::kQuestion);
  // Six records: Retry? twice, Keep? once with "x" and once with "y", and Lost? twice. Cached
  // answers add no record.
  ASSERT_EQ(questions.size(), 6u);
  EXPECT_EQ(questions[0].strText, L"Retry?");
  EXPECT_EQ(questions[0].strValue, L"once");
  EXPECT_EQ(questions[0].dwLow, 3u);
  EXPECT_EQ(questions[0].lProcessId, ::getpid());
}

TEST(ThreadLogger, WithoutQuestionAndDumpInterfacesFallsBackToLines) {
  CRegisteredFakeLogger fake(/*bLogOnly=*/true);
  RunOnNewThread([] {
    CKVRuntimeLoggerAPI* pLogger = GetThreadLogger();
    ASSERT_NE(pLogger, nullptr);
    // Without the question interface the default 4 comes back, and the question becomes the log
    // line "Cannot ask question: Retry?".
    EXPECT_EQ(pLogger->AskQuestion(2, L"CAT", L"F.cpp", 1, L"F", L"Retry?", nullptr, 4, true), 4);
    EXPECT_EQ(pLogger->AskQuestion(2, L"CAT", L"F.cpp", 1, L"F", nullptr, nullptr, 5, false), 5);
    // Without the dump interface the message becomes a log line with " <a dump could not be
    // created>" appended.
    pLogger->CreateDump(4, L"CAT", L"F.cpp", 2, L"F", L"crashed", 0);
  });
  EXPECT_EQ(fake->Messages(), (std::vector<std::wstring>{L"Cannot ask question: Retry?", L"Cannot ask question: <null>",
                                                         L"crashed <a dump could not be created>"}));
}

TEST(ThreadLogger, DumpsNameTheThread) {
  CRegisteredFakeLogger fake;
  LONG lThreadId = 0;
  RunOnNewThread([&] {
    lThreadId = static_cast<LONG>(::gettid());
    // A thread id of 0 gives the calling thread's id, while 1234 is passed through unchanged.
    GetThreadLogger()->CreateDump(4, L"CAT", L"F.cpp", 2, L"F", L"now", 0);
    GetThreadLogger()->CreateDump(4, L"CAT", L"F.cpp", 2, L"F", L"other", 1234);
  });
  const auto dumps = fake->Records(SFakeRecord::kDump);
  ASSERT_EQ(dumps.size(), 2u);
  EXPECT_EQ(dumps[0].lThreadId, lThreadId);
  EXPECT_EQ(dumps[0].strText, L"now");
  EXPECT_EQ(dumps[1].lThreadId, 1234);
  // When the dump interface is available, dumps produce no log lines.
  EXPECT_TRUE(fake->Messages().empty());
}

}  // namespace
