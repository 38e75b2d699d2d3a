// The cost of a log call: on a thread without a sink it is one thread-local
// read; with the log file it is formatting plus one write; to an external
// logger (a process of its own, started here) it is the record's marshalling
// and one send that never waits.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "logger/KVExternalLogger.h"
#include "logger/KVRuntimeLoggerAPI.h"
#include "logger/KVRuntimeLoggerAPIImpl.h"

namespace {

using namespace KVRuntimeLogger;

// The registry is read on the process's first log call, so it is chosen
// before any benchmark runs: without KV_BENCH_LOG_FILE there is no sink.
const bool g_bRegistry = [] {
  const char* pszLogFile = std::getenv("KV_BENCH_LOG_FILE");
  const std::string registry = (std::filesystem::temp_directory_path() / "kv-bench-logger.reg").string();
  std::ofstream file(registry, std::ios::trunc);
  file << "Windows Registry Editor Version 5.00\n\n";
  if (pszLogFile) file << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarn\\KVRuntimeLogger]\n\"LogFile\"=\"" << pszLogFile << "\"\n";
  return ::setenv("KV_REGISTRY", registry.c_str(), 1) == 0;
}();

void BM_LogWithoutSink(benchmark::State& state) {
  for (auto _ : state) {
    Log(LogSeverityInfo, L"KVThumbnailStore", L"LoadThumbnail URI %ls size %d", L"file:///photo.jpg", 256);
  }
}
BENCHMARK(BM_LogWithoutSink);

void BM_GetThreadLoggerWithoutSink(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GetThreadLogger());
}
BENCHMARK(BM_GetThreadLoggerWithoutSink);

// Meaningful with KV_BENCH_LOG_FILE set; without it this measures no sink too.
void BM_LogToFile(benchmark::State& state) {
  for (auto _ : state) {
    Log(LogSeverityInfo, L"KVThumbnailStore", L"LoadThumbnail URI %ls size %d", L"file:///photo.jpg", 256);
  }
}
BENCHMARK(BM_LogToFile)->Threads(1)->Threads(2);

// An external logger writing to /dev/null in a process of its own, in a
// runtime folder of the benchmark's; started by the first benchmark that
// needs it (the main thread of the others has chosen no sink by then), and
// ended with the process.
class CBenchLogger {
 public:
  CBenchLogger() {
    char folder[] = "/tmp/kv-bench-logger-XXXXXX";
    if (!::mkdtemp(folder)) return;
    m_folder = folder;
    ::setenv("XDG_RUNTIME_DIR", folder, 1);
    int ready[2];
    if (::pipe(ready) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the benchmark
      DWORD dwRegister = 0;
      const HRESULT hr =
          KVRuntimeLogger::CKVExternalLogger::Start(::open("/dev/null", O_WRONLY), {}, &dwRegister);
      (void)!::write(ready[1], &hr, sizeof(hr));
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    HRESULT hr = E_FAIL;
    m_bStarted = ::read(ready[0], &hr, sizeof(hr)) == sizeof(hr) && hr == S_OK;
    ::close(ready[0]);
  }
  ~CBenchLogger() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    std::error_code ec;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
  }
  bool Started() const { return m_bStarted; }

 private:
  pid_t m_pid = -1;
  bool m_bStarted = false;
  std::string m_folder;
};

// A logger object connected to the external logger, as a thread's first
// log call makes it; "kept" says whether the logger kept up (a full
// connection would have made the thread leave it).
void BM_LogToExternalLogger(benchmark::State& state) {
  static CBenchLogger s_externalLogger;
  KVRuntimeLogger::CKVRuntimeLoggerAPIImpl logger(nullptr);
  if (!s_externalLogger.Started() || !logger.HasSink()) {
    state.SkipWithError("no external logger");
    return;
  }
  for (auto _ : state) {
    logger.Log(LogSeverityInfo, L"KVThumbnailStore", L"KVThumbnailIconStore.cpp", 412,
               L"CKVThumbnailIconStore::LoadThumbnail", L"LoadThumbnail URI file:///photo.jpg size 256");
  }
  state.counters["kept"] = logger.HasSink() ? 1 : 0;
}
BENCHMARK(BM_LogToExternalLogger)->Iterations(2000)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
