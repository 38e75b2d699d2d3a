// URI creation: every extraction and every store request parses its source
// text once; long texts must cost time in proportion to their length.
#include <benchmark/benchmark.h>
#include <malloc.h>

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

// A URI of range(0) characters made of "a/" segments; items are characters,
// so the rate and the fitted line read as the cost of one character.
//
// The memory a parse of tens of kilobytes frees sits at the top of the heap,
// and by default the allocator hands it back to the system after every
// iteration, so the next one takes a page fault for each page again; that
// cost, not the parse, would then set the figure of the middle size (about
// 30 times that of the size ten times smaller, where the largest size, served
// by separate mappings, costs 3 times the middle one). Here freed memory is
// kept for reuse, as in a process that parses one URI after another.
void BM_LongUri(benchmark::State& state) {
  static const bool bHeapKept = [] {
    return mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1 && mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1;
  }();
  if (!bHeapKept) state.SkipWithError("the allocator does not keep freed memory");
  std::wstring strUri = L"http://h/";
  while (strUri.size() < static_cast<std::size_t>(state.range(0))) strUri += L"a/";
  for (auto _ : state) benchmark::DoNotOptimize(CKVFUri::CreateFromText(strUri.c_str(), false));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LongUri)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

}  // namespace
