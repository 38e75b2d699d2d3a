// A cache hit: GetThumbnailUri of a VALID thumbnail in process, next to the
// system calls such a hit cannot do without (the cache file's and the
// source's times, and stamping the cache file as used), measured in the same
// run. The goal is at most three times the bare system calls.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "KVThumbnailIconStore.h"
#include "Toolkit/KVFoundation/KVFStreams.h"
#include "platform/system/TextConversion.h"

namespace {

namespace fs = std::filesystem;

// A store in a private data folder holding a VALID thumbnail of one photo.
struct SCacheHit {
  SCacheHit() {
    std::string strTemplate = (fs::temp_directory_path() / "bench-store-XXXXXX").string();
    folder = mkdtemp(strTemplate.data());
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    // No log file: log sites cost what they cost a client without a sink.
    setenv("KV_REGISTRY", (folder / "registry.reg").c_str(), 1);
    source = folder / "photo.jpg";
    const std::string strMake = "convert -size 640x480 plasma: '" + source.string() + "'";
    if (std::system(strMake.c_str()) != 0) std::fprintf(stderr, "convert failed\n");
    uri = CComBSTR(WideFromUtf8(source.string()));

    CComObject<CKVThumbnailIconStore>* pObject = nullptr;
    if (FAILED(CComObject<CKVThumbnailIconStore>::CreateInstance(&pObject))) return;
    pStore = pObject;
    CComPtr<IStream> pPicture;
    KVFCreateStreamOnUri(uri, KVF_CREATESTREAM_DEFAULT_READABLE, &pPicture);
    pStore->SaveThumbnail(uri, nullptr, KVTHUMBNAIL_SIZE_LARGE, pPicture);
    CComBSTR bstrPath;
    pStore->GetThumbnailUri(uri, nullptr, KVTHUMBNAIL_SIZE_LARGE, VARIANT_FALSE, &bstrPath);
    thumbnail = Utf8FromWide(bstrPath.ToWString());
  }
  ~SCacheHit() {
    pStore.Release();
    std::error_code error;
    fs::remove_all(folder, error);
  }

  fs::path folder;
  fs::path source;
  std::string thumbnail;
  CComBSTR uri;
  CComPtr<IKVThumbnailIconStore> pStore;
};

SCacheHit& CacheHit() {
  static SCacheHit hit;
  return hit;
}

void BM_CacheHitGetThumbnailUri(benchmark::State& state) {
  SCacheHit& hit = CacheHit();
  if (hit.thumbnail.empty()) return state.SkipWithError("no VALID thumbnail to hit");
  for (auto _ : state) {
    BSTR bstrPath = nullptr;
    if (FAILED(hit.pStore->GetThumbnailUri(hit.uri, nullptr, KVTHUMBNAIL_SIZE_LARGE, VARIANT_TRUE, &bstrPath))) {
      return state.SkipWithError("GetThumbnailUri failed");
    }
    SysFreeString(bstrPath);
  }
}
BENCHMARK(BM_CacheHitGetThumbnailUri);

// The cache file's and the source's times, and the stamp of use.
void BM_BareSystemCalls(benchmark::State& state) {
  SCacheHit& hit = CacheHit();
  const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  for (auto _ : state) {
    struct statx thumbnail {}, source {};
    statx(AT_FDCWD, hit.thumbnail.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &thumbnail);
    statx(AT_FDCWD, hit.source.c_str(), 0, STATX_MTIME, &source);
    utimensat(AT_FDCWD, hit.thumbnail.c_str(), times, AT_SYMLINK_NOFOLLOW);
    benchmark::DoNotOptimize(thumbnail);
    benchmark::DoNotOptimize(source);
  }
}
BENCHMARK(BM_BareSystemCalls);

// Prints the usual table, then the cache hit as a multiple of the bare calls.
class CRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the median stands for the benchmark.
    for (const Run& run : runs) {
      if (run.aggregate_name.empty() || run.aggregate_name == "median") {
        m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double dHit = m_times["BM_CacheHitGetThumbnailUri"];
    const double dBare = m_times["BM_BareSystemCalls"];
    if (dHit > 0 && dBare > 0) {
      std::printf("cache hit %.2f us, bare system calls %.2f us: %.2fx (goal <= 3x)\n", dHit / 1000, dBare / 1000,
                  dHit / dBare);
    }
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
