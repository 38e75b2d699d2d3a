// URI creation: every extraction and every store request parses its source
// text once; long texts must cost time in proportion to their length.
#include <benchmark/benchmark.h>

#include <string>

#include "Toolkit/KVFoundation/KVFUri.h"

namespace {

void BM_PlainPath(benchmark::State& state) {
  const std::wstring strPath = L"/home/user/Pictures/Holiday 2024/Caf\u00E9 #1.jpg";
  for (auto _ : state) benchmark::DoNotOptimize(CKVFUri::CreateFromText(strPath.c_str(), false));
}
BENCHMARK(BM_PlainPath);

void BM_HttpUri(benchmark::State& state) {
  const std::wstring strUri = L"http://user@media.example.com:8080/library/album/track.mp3?format=jpeg#cover";
  for (auto _ : state) benchmark::DoNotOptimize(CKVFUri::CreateFromText(strUri.c_str(), false));
}
BENCHMARK(BM_HttpUri);

// A URI of range(0) characters made of "a/" segments.
void BM_LongUri(benchmark::State& state) {
  std::wstring strUri = L"http://h/";
  while (strUri.size() < static_cast<std::size_t>(state.range(0))) strUri += L"a/";
  for (auto _ : state) benchmark::DoNotOptimize(CKVFUri::CreateFromText(strUri.c_str(), false));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LongUri)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

}  // namespace
