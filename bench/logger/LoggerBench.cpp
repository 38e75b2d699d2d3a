// The cost of a log call: on a thread without a sink it is one thread-local
// read; with the log file it is formatting plus one write.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "logger/KVRuntimeLoggerAPI.h"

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

}  // namespace
