/*
 * Checks the file sink end to end: this process's registry points LogFile at a temporary log,
 * tests log through the API, then read the file back. Lines are matched by their trailing message
 * or parsed field by field with ParseLine. Other processes are kv_log_writer instances, started by
 * StartWriter with their own KV_REGISTRY and reaped by WaitForWriter, whose exit status reports
 * what the writer found. The fallback test runs an external logger in a child process, kills it,
 * and checks that the thread's later records land in the file. Lines of earlier tests stay in the
 * shared file, so each test matches messages unique to it.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../platform/com/rpc/RpcTestSupport.h"
#include "TestRegistry.h"
#include "logger/KVExternalLogger.h"
#include "logger/KVRuntimeLoggerAPI.h"
#include "logger/LogToFile.h"

// StartWriter copies this to build each writer's environment.
extern char** environ;

namespace {

using namespace KVRuntimeLogger;

// This process logs to its own file; other processes may share it.
CTempFolder g_folder;
const std::string g_logPath = g_folder.Path("test.log");
// These globals are defined in this order so the folder exists before its path is taken, and the
// registry is set up before any test logs. WritesOneFormattedLinePerRecord asserts that this
// succeeded.
const bool g_bRegistry = UseOwnRegistry(g_folder, "\"LogFile\"=\"" + g_logPath + "\"");

// getline splits on '\n' only, so a '\r' written into the file would stay inside a line.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// The lines of the log whose message is exactly `message`.
std::vector<std::string> LinesWithMessage(const std::string& message) {
  std::vector<std::string> found;
  for (const std::string& line : ReadLines(g_logPath)) {
    // 7 is the length of ", MSG: ". For message "ab" the line needs at least 9 characters and must
    // end in ", MSG: ab".
    if (line.size() >= message.size() + 7 && line.compare(line.size() - message.size() - 7, std::string::npos,
                                                          ", MSG: " + message) == 0) {
      found.push_back(line);
    }
  }
  return found;
}

struct SLine {
  int nSeverity;
  std::string strCategory;
  long lPid;
  long lTid;
  std::string strFile;
  int nLine;
  std::string strFunction;
  std::string strMessage;
};

// Reads "<label><digits>" at pos into *pValue.
bool ReadNumber(const std::string& line, std::size_t& pos, const std::string& label, long* pValue) {
  // ReadNumber and ReadText both advance pos past what they read, so ParseLine can chain them on
  // one position.
  if (line.compare(pos, label.size(), label) != 0) return false;
  pos += label.size();
  const std::size_t start = pos;
  while (pos < line.size() && (std::isdigit(static_cast<unsigned char>(line[pos])) || (pos == start && line[pos] == '-'))) ++pos;
  if (pos == start) return false;
  *pValue = std::stol(line.substr(start, pos - start));
  return true;
}

// Reads "<label><text without commas>" at pos into *pText.
bool ReadText(const std::string& line, std::size_t& pos, const std::string& label, std::string* pText) {
  if (line.compare(pos, label.size(), label) != 0) return false;
  pos += label.size();
  // Stops at the next comma and leaves pos on it, where the following label, which begins with ",
  // ", must match. A text field therefore cannot contain a comma, and a field with no comma after
  // it fails.
  const std::size_t end = line.find(',', pos);
  if (end == std::string::npos) return false;
  *pText = line.substr(pos, end - pos);
  pos = end;
  return true;
}

// Parses one whole line; false for anything that is not exactly one record.
bool ParseLine(const std::string& line, SLine* pLine) {
  std::size_t pos = 0;
  long lSeverity = 0;
  long lLine = 0;
  // The fields must come in exactly this order. The message is last and runs to the end of the
  // line, so it alone may contain commas.
  if (!ReadNumber(line, pos, "SEV: ", &lSeverity) || !ReadText(line, pos, ", CAT: ", &pLine->strCategory) ||
      !ReadNumber(line, pos, ", PID: ", &pLine->lPid) || !ReadNumber(line, pos, ", TID: ", &pLine->lTid) ||
      !ReadText(line, pos, ", FILE: ", &pLine->strFile) || !ReadNumber(line, pos, ", LINE: ", &lLine) ||
      !ReadText(line, pos, ", FUNC: ", &pLine->strFunction) || line.compare(pos, 7, ", MSG: ") != 0) {
    return false;
  }
  pLine->nSeverity = static_cast<int>(lSeverity);
  pLine->nLine = static_cast<int>(lLine);
  pLine->strMessage = line.substr(pos + 7);
  return true;
}

// Runs kv_log_writer with its own KV_REGISTRY; returns its exit status.
pid_t StartWriter(const std::vector<std::string>& args, const std::string& registryPath) {
  const std::string program = std::string(KV_BIN_DIR) + "/kv_log_writer";
  std::vector<std::string> env;
  // Drops any inherited KV_REGISTRY, so the one appended below is the only one the writer sees.
  for (char** p = environ; *p; ++p) {
    if (std::string(*p).rfind("KV_REGISTRY=", 0) != 0) env.push_back(*p);
  }
  env.push_back("KV_REGISTRY=" + registryPath);
  // argv[0] is the program path. The char pointers point into program, args and env, which stay
  // alive until posix_spawn returns.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // Gives -1 when the spawn fails; WaitForWriter turns a -1 pid into -1 as well.
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

int WaitForWriter(pid_t pid) {
  int status = 0;
  // Gives -1 for no process, a failed wait or an abnormal end such as a signal; otherwise it gives
  // the writer's exit code.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(LogFile, WritesOneFormattedLinePerRecord) {
  ASSERT_TRUE(g_bRegistry);
  // The line of the Log call just below, which the LINE field must show.
  const int nLine = __LINE__ + 1;
  // With no arguments the message is written verbatim, so its percent signs and conversions stay
  // as they are.
  Log(LogSeverityWarning, L"KVThumbnailStore", L"100% sure: %d %s %ls");
  Log(LogSeverityError, L"KVPCHelper", L"%ls is %d%% done", L"format-check", 42);

  const auto verbatim = LinesWithMessage("100% sure: %d %s %ls");
  ASSERT_EQ(verbatim.size(), 1u);
  // A warning is written as SEV 2, FILE holds only the base name, and FUNC holds the enclosing
  // function without its return type or parameters.
  EXPECT_EQ(verbatim[0], "SEV: 2, CAT: KVThumbnailStore, PID: " + std::to_string(::getpid()) +
                             ", TID: " + std::to_string(::gettid()) + ", FILE: LogFileTest.cpp, LINE: " +
                             std::to_string(nLine) +
                             ", FUNC: {anonymous}::LogFile_WritesOneFormattedLinePerRecord_Test::TestBody, MSG: 100% "
                             "sure: %d %s %ls");
  // With arguments the text is formatted: %ls and %d are filled in and %% becomes %.
  EXPECT_EQ(LinesWithMessage("format-check is 42% done").size(), 1u);
}

TEST(LogFile, TextIsUtf8AndLineBreaksStayInTheLine) {
  Log(LogSeverityInfo, L"CAT", L"Gr\u00fc\u00dfe \u20ac \U0001F600\nnext\r\nline");
  // The wide text is written as UTF-8, and each '\n' and '\r' becomes a backslash followed by a
  // letter, so the record stays on one line.
  EXPECT_EQ(LinesWithMessage("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80\\nnext\\r\\nline").size(), 1u);
}

TEST(LogFile, EachThreadLogsItsOwnConstantTid) {
  std::map<std::string, long> tidOfThread;
  std::vector<std::thread> threads;
  std::vector<long> tids(3);
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([i, &tids] {
      // Each thread takes its own gettid, to compare with the TID field of its lines.
      tids[i] = ::gettid();
      for (int k = 0; k < 2; ++k) Log(LogSeverityInfo, L"CAT", L"tid-check %d", i);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 3; ++i) {
    const auto lines = LinesWithMessage("tid-check " + std::to_string(i));
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
      SLine parsed;
      ASSERT_TRUE(ParseLine(line, &parsed)) << line;
      // Both lines of one thread must carry that thread's id.
      EXPECT_EQ(parsed.lTid, tids[i]);
      EXPECT_EQ(parsed.lPid, ::getpid());
    }
  }
  EXPECT_NE(tids[0], tids[1]);
  EXPECT_NE(tids[1], tids[2]);
}

TEST(LogFile, LinesOfThreadsAndProcessesNeverInterleave) {
  constexpr int kThreads = 4;
  constexpr int kLinesPerThread = 100;
  constexpr int kWriters = 2;
  constexpr int kLinesPerWriter = 100;
  // Lines of several thousand characters, so any write that mixed pieces of two records would
  // leave a line that does not parse.
  const std::string strThreadMessage(3000, 't');
  const std::string strWriterMessage(5000, 'w');

  std::vector<pid_t> writers;
  for (int i = 0; i < kWriters; ++i) {
    // Both writers get registry.reg, and their WRITER lines are expected in g_logPath, counted by
    // pid.
    writers.push_back(StartWriter({"lines", std::to_string(kLinesPerWriter), std::to_string(strWriterMessage.size())},
                                  g_folder.Path("registry.reg")));
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      const std::wstring message(strThreadMessage.begin(), strThreadMessage.end());
      for (int k = 0; k < kLinesPerThread; ++k) Log(LogSeverityInfo, L"CAT", L"%ls", message.c_str());
    });
  }
  for (std::thread& t : threads) t.join();
  for (pid_t pid : writers) EXPECT_EQ(WaitForWriter(pid), 0);

  int nThreadLines = 0;
  std::map<long, int> writerLines;
  for (const std::string& line : ReadLines(g_logPath)) {
    SLine parsed;
    // Every line in the file, earlier tests' lines included, must parse as exactly one record.
    ASSERT_TRUE(ParseLine(line, &parsed)) << line.substr(0, 200);
    if (parsed.strMessage == strThreadMessage) ++nThreadLines;
    if (parsed.strMessage == strWriterMessage) {
      EXPECT_EQ(parsed.strCategory, "WRITER");
      ++writerLines[parsed.lPid];
    }
  }
  // 4 threads times 100 lines gives 400 thread lines, and 2 writer pids must show 100 lines each.
  EXPECT_EQ(nThreadLines, kThreads * kLinesPerThread);
  EXPECT_EQ(writerLines.size(), static_cast<std::size_t>(kWriters));
  for (const auto& [pid, n] : writerLines) EXPECT_EQ(n, kLinesPerWriter) << pid;
}

TEST(LogFile, TheRegistryValueDecidesWhetherThereIsALogFile) {
  CTempFolder folder;
  const std::string logPath = folder.Path("probe.log");
  struct {
    const char* name;
    std::string valueLine;  // empty: no key at all
    int nExpected;          // 0: the writer has a logger
  } cases[] = {
      {"a log file", "\"LogFile\"=\"" + logPath + "\"", 0},
      {"an empty value", "\"LogFile\"=\"\"", 1},
      {"no key", "", 1},
      {"the key without the value", "\"Other\"=\"x\"", 1},
      {"a number", "\"LogFile\"=dword:00000001", 1},
      {"a file that cannot be opened", "\"LogFile\"=\"" + folder.Path("missing/probe.log") + "\"", 1},
  };
  // probe.reg is rewritten for each case. The probe writer exits 0 when its thread has a logger
  // and 1 when it does not.
  for (const auto& c : cases) {
    const std::string registryPath = folder.Path("probe.reg");
    WriteRegistry(registryPath, c.valueLine);
    EXPECT_EQ(WaitForWriter(StartWriter({"probe"}, registryPath)), c.nExpected) << c.name;
  }
  // Only the first case names probe.log, so the file's existence shows that this writer opened it.
  EXPECT_TRUE(std::filesystem::exists(logPath));
}

TEST(LogFile, DisabledSinkWritesNothing) {
  CTempFolder folder;
  // An empty path gives a disabled sink, and Log on it still returns S_OK.
  CLogToFile sink(L"");
  EXPECT_FALSE(sink.IsEnabled());
  EXPECT_EQ(sink.Log(1, nullptr, 1, 1, nullptr, 1, nullptr, nullptr), S_OK);
  // FormatLine writes each null string as "(null)" and ends the line with "\n".
  EXPECT_EQ(CLogToFile::FormatLine(1, nullptr, 2, 3, nullptr, 4, nullptr, nullptr),
            "SEV: 1, CAT: (null), PID: 2, TID: 3, FILE: (null), LINE: 4, FUNC: (null), MSG: (null)\n");
}

}  // namespace

namespace {

// A thread whose external logger goes away logs to the file from then on.
TEST(LogFileFallback, ThreadLeavesAGoneExternalLoggerForTheFile) {
  RpcTest::CRuntimeDir runtime;
  // The child starts the external logger and reports its result over reportFd. It then blocks
  // reading commandFd, which keeps the logger running until it is killed.
  RpcTest::CChildProcess logger([](int reportFd, int commandFd) {
    DWORD dwRegister = 0;
    const HRESULT hr = CKVExternalLogger::Start(-1, {}, &dwRegister);
    RpcTest::WriteFull(reportFd, &hr, sizeof(hr));
    char c;
    while (::read(commandFd, &c, 1) > 0) {
    }
  });
  HRESULT hr = E_UNEXPECTED;
  ASSERT_TRUE(logger.Read(&hr));
  ASSERT_EQ(hr, S_OK);
  // A new thread chooses its sink only now, after the external logger is running, so its first
  // call goes there.
  std::thread([&] {
    CKVRuntimeLoggerAPI* pLogger = GetThreadLogger();
    ASSERT_NE(pLogger, nullptr);
    pLogger->Log(1, L"KVThumbnailStore", L"f.cpp", 1, L"F", L"to the external logger");
    logger.Kill(SIGKILL);
    // The first records after the logger's end may still be taken for it.
    for (int i = 0; i < 100000 && LinesWithMessage("after the logger").empty(); ++i) {
      pLogger->Log(1, L"KVThumbnailStore", L"f.cpp", 2, L"F", L"after the logger");
    }
  }).join();
  // The record sent before the kill went to the external logger, so the file must not contain it.
  EXPECT_TRUE(LinesWithMessage("to the external logger").empty());
  EXPECT_FALSE(LinesWithMessage("after the logger").empty());
}

}  // namespace
