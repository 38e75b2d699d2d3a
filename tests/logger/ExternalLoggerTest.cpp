// The external logger in a process of its own, as kvthumb logger runs it:
// the records of this process's threads reach it in the log file's format,
// and a logger that ends, stalls or belongs to someone else never holds a
// thread that logs. Each test logs from new threads, since a thread chooses
// its sink on its first log call.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "../platform/com/rpc/RpcTestSupport.h"
#include "TestRegistry.h"
#include "logger/KVExternalLogger.h"
#include "logger/KVRuntimeLoggerAPI.h"
#include "logger/KVRuntimeLoggerAPIImpl.h"
#include "platform/com/rpc/RpcNamedExport.h"

namespace {

using namespace KVRuntimeLogger;

// No log file: a thread has a sink only when an external logger is found.
CTempFolder g_folder;
const bool g_bRegistry = UseOwnRegistry(g_folder, "");

// A logger process writing to outputFd, registered until it is killed.
class CLoggerProcess {
 public:
  CLoggerProcess(int outputFd, const SExternalLoggerOptions& options, bool bAsNobody = false)
      : m_child([&](int reportFd, int commandFd) {
          HRESULT hr = bAsNobody && !RpcTest::BecomeNobody() ? E_ACCESSDENIED : S_OK;
          DWORD dwRegister = 0;
          if (SUCCEEDED(hr)) hr = CKVExternalLogger::Start(outputFd, options, &dwRegister);
          // Registered in this process alone would not do.
          if (hr == S_OK && !CRpcNamedExport::IsPublished(CKVExternalLogger::kMonikerName)) hr = E_FAIL;
          RpcTest::WriteFull(reportFd, &hr, sizeof(hr));
          char c;
          while (::read(commandFd, &c, 1) > 0) {
          }
        }) {
    if (!m_child.Read(&m_hrStart)) m_hrStart = E_UNEXPECTED;
  }

  HRESULT StartResult() const { return m_hrStart; }
  void Kill() { m_child.Kill(SIGKILL); }

 private:
  RpcTest::CChildProcess m_child;
  HRESULT m_hrStart = E_UNEXPECTED;
};

// Runs fn on a thread of its own, which chooses its sink afresh.
void OnNewThread(const std::function<void()>& fn) { std::thread(fn).join(); }

// The thread's logger as the component's implementation, or null.
CKVRuntimeLoggerAPIImpl* ThreadLogger() { return dynamic_cast<CKVRuntimeLoggerAPIImpl*>(GetThreadLogger()); }

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// The lines of path once one of them contains marker; one-way records
// arrive a moment after they were sent. Gives up after a generous while.
std::vector<std::string> LinesUpTo(const std::string& path, const std::string& marker) {
  for (int i = 0; i < 3000; ++i) {
    std::vector<std::string> lines = ReadLines(path);
    for (const std::string& line : lines) {
      if (line.find(marker) != std::string::npos) return lines;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ReadLines(path);
}

class ExternalLoggerTest : public ::testing::Test {
 protected:
  std::string OutputPath() const { return m_runtime.Path() + "/records.log"; }
  int OpenOutput() {
    m_outputFd = ::open(OutputPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    return m_outputFd;
  }
  void TearDown() override {
    if (m_outputFd >= 0) ::close(m_outputFd);
  }

  RpcTest::CRuntimeDir m_runtime;
  int m_outputFd = -1;
};

TEST_F(ExternalLoggerTest, RecordsArriveInTheLogFileFormatAndFiltered) {
  struct SCase {
    const char* pszName;
    LONG lMinSeverity;
    const wchar_t* pszCategory;
    std::vector<std::string> expected;  // the MSG of each line, in order
  };
  const SCase cases[] = {
      {"everything", 0, nullptr, {"Question: q (t), answered 5", "trace", "info", "error", "other category", "end"}},
      {"warnings and worse", 2, nullptr, {"error", "end"}},
      {"one category", 0, L"KVThumbnailStore", {"Question: q (t), answered 5", "trace", "info", "error", "end"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    ::unlink(OutputPath().c_str());
    SExternalLoggerOptions options;
    options.lMinSeverity = c.lMinSeverity;
    if (c.pszCategory) options.category = c.pszCategory;
    options.answer = 5;
    CLoggerProcess logger(OpenOutput(), options);
    ASSERT_EQ(logger.StartResult(), S_OK);
    LONG lThreadId = 0;
    LONG lAnswer = 0;
    OnNewThread([&] {
      CKVRuntimeLoggerAPI* pLogger = GetThreadLogger();
      ASSERT_NE(pLogger, nullptr);
      lThreadId = static_cast<LONG>(::gettid());
      // The question first: it waits for its line, the records do not.
      lAnswer = pLogger->AskQuestion(1, L"KVThumbnailStore", L"a.cpp", 5, L"F", L"q", L"t", 9, false);
      pLogger->Log(0, L"KVThumbnailStore", L"a.cpp", 1, L"F", L"trace");
      pLogger->Log(1, L"KVThumbnailStore", L"a.cpp", 2, L"F", L"info");
      pLogger->Log(3, L"KVThumbnailStore", L"a.cpp", 3, L"F", L"error");
      pLogger->Log(1, L"KVPCHelper", L"b.cpp", 4, L"G", L"other category");
      pLogger->Log(4, L"KVThumbnailStore", L"a.cpp", 6, L"F", L"end");
    });
    EXPECT_EQ(lAnswer, 5);
    const std::vector<std::string> lines = LinesUpTo(OutputPath(), "MSG: end");
    std::vector<std::string> messages;
    for (const std::string& line : lines) messages.push_back(line.substr(line.find("MSG: ") + 5));
    EXPECT_EQ(messages, c.expected);
    const std::string first = "SEV: 3, CAT: KVThumbnailStore, PID: " + std::to_string(::getpid()) +
                              ", TID: " + std::to_string(lThreadId) + ", FILE: a.cpp, LINE: 3, FUNC: F, MSG: error";
    EXPECT_NE(std::find(lines.begin(), lines.end(), first), lines.end());
  }
}

TEST_F(ExternalLoggerTest, ProfilesEventsAndDumpsCarryTheirValues) {
  CLoggerProcess logger(OpenOutput(), SExternalLoggerOptions{});
  ASSERT_EQ(logger.StartResult(), S_OK);
  OnNewThread([] {
    CKVRuntimeLoggerAPI* pLogger = GetThreadLogger();
    ASSERT_NE(pLogger, nullptr);
    // The dump request first: it waits for its line, the records do not.
    pLogger->CreateDump(3, L"KVThumbnailStore", L"d.cpp", 8, L"D", L"crashed", 0);
    pLogger->LogProfile(0, L"PROFILE", L"p.cpp", 7, L"P", L"Extract", 0x100000002ull, 0.5, 0.25, 1.125);
    pLogger->LogEvent(1, L"KVThumbnailStore", 11, 12, L"CStore", 0x1234567890ll, L"m_size", L"256", true);
  });
  const std::vector<std::string> lines = LinesUpTo(OutputPath(), "(flagged)");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("MSG: crashed <a dump could not be created>"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("LINE: 7, FUNC: P, MSG: Extract: 4294967298 calls, times 0.500000000 0.250000000 "
                          "1.125000000 s"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("PID: 11, TID: 12, FILE: (null), LINE: 0, FUNC: (null), MSG: CStore at 0x1234567890: "
                          "m_size = 256 (flagged)"),
            std::string::npos)
      << lines[2];
}

// Logs until the thread leaves its external logger; false when it never does.
bool LogUntilDropped(std::size_t cchMessage) {
  const std::wstring message(cchMessage, L'x');
  for (int i = 0; i < 200000; ++i) {
    CKVRuntimeLoggerAPIImpl* pLogger = ThreadLogger();
    if (!pLogger || !pLogger->HasSink()) return true;
    pLogger->Log(1, L"KVThumbnailStore", L"s.cpp", i, L"S", message.c_str());
  }
  return false;
}

TEST_F(ExternalLoggerTest, LoggerThatEndsOrStallsIsLeftWithoutHoldingTheThread) {
  struct SCase {
    const char* pszName;
    bool bStall;  // the logger writes to a pipe nobody reads
  };
  for (const SCase c : {SCase{"killed", false}, SCase{"stalled", true}}) {
    SCOPED_TRACE(c.pszName);
    int stall[2] = {-1, -1};
    ASSERT_EQ(::pipe(stall), 0);
    CLoggerProcess logger(c.bStall ? stall[1] : OpenOutput(), SExternalLoggerOptions{});
    ASSERT_EQ(logger.StartResult(), S_OK);
    bool bDropped = false;
    LONG lAnswer = 0;
    OnNewThread([&] {
      ASSERT_NE(ThreadLogger(), nullptr);
      ASSERT_TRUE(ThreadLogger()->HasSink());
      if (!c.bStall) logger.Kill();
      bDropped = LogUntilDropped(1000);
      // Questions to the logger that was left get their default answer.
      lAnswer = GetThreadLogger()->AskQuestion(1, L"KVThumbnailStore", L"q.cpp", 1, L"Q", L"q", L"t", 3, false);
    });
    EXPECT_TRUE(bDropped);
    EXPECT_EQ(lAnswer, 3);
    logger.Kill();
    ::close(stall[0]);
    ::close(stall[1]);
  }
}

TEST_F(ExternalLoggerTest, QuestionToALoggerKilledSinceGetsTheDefault) {
  auto logger = std::make_unique<CLoggerProcess>(OpenOutput(), SExternalLoggerOptions{0, std::nullopt, 5});
  ASSERT_EQ(logger->StartResult(), S_OK);
  LONG lBefore = 0;
  LONG lAfter = 0;
  OnNewThread([&] {
    lBefore = GetThreadLogger()->AskQuestion(1, L"KVThumbnailStore", L"q.cpp", 1, L"Q", L"q", L"t", 3, false);
    logger->Kill();
    lAfter = GetThreadLogger()->AskQuestion(1, L"KVThumbnailStore", L"q.cpp", 1, L"Q", L"q", L"t", 3, false);
  });
  EXPECT_EQ(lBefore, 5);
  EXPECT_EQ(lAfter, 3);
}

TEST_F(ExternalLoggerTest, NoLoggerAfterItsProcessIsKilled) {
  {
    CLoggerProcess logger(OpenOutput(), SExternalLoggerOptions{});
    ASSERT_EQ(logger.StartResult(), S_OK);
    OnNewThread([] { EXPECT_NE(GetThreadLogger(), nullptr); });
    logger.Kill();
  }
  OnNewThread([] { EXPECT_EQ(GetThreadLogger(), nullptr); });
}

TEST_F(ExternalLoggerTest, LoggerOfAnotherUserIsNotUsed) {
  // The logger runs as nobody, in a runtime folder of nobody's.
  ASSERT_EQ(::chown(m_runtime.Path().c_str(), 65534, 65534), 0);
  CLoggerProcess other(-1, SExternalLoggerOptions{}, true);
  ASSERT_EQ(other.StartResult(), S_OK);
  OnNewThread([] { EXPECT_EQ(GetThreadLogger(), nullptr); });
}

}  // namespace
