// Memory-stream throughput: encoders write thumbnails into memory streams in
// small pieces, decoders read them back in blocks.
#include <benchmark/benchmark.h>

#include <vector>

#include "Toolkit/KVFoundation/KVFStreams.h"

namespace {

constexpr size_t kStreamBytes = 4 << 20;

// Appends kStreamBytes to an empty stream in pieces of range(0) bytes.
void BM_MemoryStreamWrite(benchmark::State& state) {
  const std::vector<char> piece(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    CComPtr<IStream> pStream;
    KVFCreateMemoryStream(nullptr, 0, &pStream);
    for (size_t done = 0; done < kStreamBytes; done += piece.size()) {
      pStream->Write(piece.data(), static_cast<ULONG>(piece.size()), nullptr);
    }
    benchmark::DoNotOptimize(pStream.Get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStreamBytes);
}
BENCHMARK(BM_MemoryStreamWrite)->Arg(64)->Arg(4096)->Arg(65536);

// Reads a kStreamBytes stream from the start in blocks of range(0) bytes.
void BM_MemoryStreamRead(benchmark::State& state) {
  const std::vector<char> data(kStreamBytes, 'y');
  CComPtr<IStream> pStream;
  KVFCreateMemoryStream(data.data(), data.size(), &pStream);
  std::vector<char> block(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    pStream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    ULONG cbRead = 0;
    do {
      pStream->Read(block.data(), static_cast<ULONG>(block.size()), &cbRead);
    } while (cbRead == block.size());
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStreamBytes);
}
BENCHMARK(BM_MemoryStreamRead)->Arg(64)->Arg(4096)->Arg(65536);

// Copies a kStreamBytes stream into an empty one with CopyTo.
void BM_MemoryStreamCopyTo(benchmark::State& state) {
  const std::vector<char> data(kStreamBytes, 'z');
  CComPtr<IStream> pSource;
  KVFCreateMemoryStream(data.data(), data.size(), &pSource);
  for (auto _ : state) {
    pSource->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    CComPtr<IStream> pTarget;
    KVFCreateMemoryStream(nullptr, 0, &pTarget);
    ULARGE_INTEGER cb{};
    cb.QuadPart = kStreamBytes;
    pSource->CopyTo(pTarget, cb, nullptr, nullptr);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStreamBytes);
}
BENCHMARK(BM_MemoryStreamCopyTo);

}  // namespace
