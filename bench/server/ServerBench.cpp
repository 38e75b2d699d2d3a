// A cache hit (GetThumbnailUri of a VALID thumbnail) of the store in this
// process, and of the store in kvthumb serve through its proxy, measured in
// the same run. The goal for the proxy is at most 50 µs per call.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "IKVThumbnailIconStore.h"
#include "KVProxyStubFactory.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComBSTR.h"
#include "platform/com/ComPtr.h"
#include "platform/com/rpc/Marshal.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A private data, registry and runtime folder with one photo, the component
// loaded in this process (for its store and its proxies), and a server
// started in it; the thumbnail made once.
struct SServedCacheHit {
  SServedCacheHit() {
    std::string strTemplate = (fs::temp_directory_path() / "bench-server-XXXXXX").string();
    folder = mkdtemp(strTemplate.data());
    fs::create_directories(folder / "run");
    ::chmod((folder / "run").c_str(), 0700);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
    setenv("KV_REGISTRY", (folder / "registry.reg").c_str(), 1);
    const fs::path source = folder / "photo.jpg";
    if (std::system(("convert -size 640x480 plasma: '" + source.string() + "'").c_str()) != 0) {
      std::fprintf(stderr, "convert failed\n");
    }
    uri = CComBSTR(source.wstring().c_str());
    if (!::dlopen(KV_BIN_DIR "/libKVThumbnailIconsGen.so", RTLD_NOW)) return;
    CoRegisterPSClsid(IID_IKVThumbnailIconStore, CLSID_KVThumbnailIconsGenPS);
    if (FAILED(CoCreateInstance(CLSID_KVThumbnailIconStore, nullptr, CLSCTX_INPROC_SERVER, &pLocal))) return;
    CComBSTR bstrPath;
    if (FAILED(pLocal->GetThumbnailUri(uri, nullptr, KVTHUMBNAIL_SIZE_LARGE, VARIANT_TRUE, &bstrPath))) return;
    StartServer();
  }
  ~SServedCacheHit() {
    pLocal.Release();
    pServed.Release();
    if (serverPid > 0) {
      ::kill(serverPid, SIGTERM);
      ::waitpid(serverPid, nullptr, 0);
    }
    std::error_code error;
    fs::remove_all(folder, error);
  }

  void StartServer() {
    char tool[] = KV_BIN_DIR "/kvthumb";
    char command[] = "serve";
    char* argv[] = {tool, command, nullptr};
    if (::posix_spawn(&serverPid, tool, nullptr, nullptr, argv, environ) != 0) return;
    for (int i = 0; i < 500 && !pServed; ++i) {
      if (FAILED(CoCreateInstance(CLSID_KVThumbnailIconStore, nullptr, CLSCTX_LOCAL_SERVER, &pServed))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }

  fs::path folder;
  CComBSTR uri;
  pid_t serverPid = -1;
  CComPtr<IKVThumbnailIconStore> pLocal;
  CComPtr<IKVThumbnailIconStore> pServed;
};

SServedCacheHit& CacheHit() {
  static SServedCacheHit hit;
  return hit;
}

void RunHits(benchmark::State& state, IKVThumbnailIconStore* pStore) {
  if (!pStore) return state.SkipWithError("no store to ask");
  for (auto _ : state) {
    BSTR bstrPath = nullptr;
    if (FAILED(pStore->GetThumbnailUri(CacheHit().uri, nullptr, KVTHUMBNAIL_SIZE_LARGE, VARIANT_TRUE, &bstrPath))) {
      return state.SkipWithError("GetThumbnailUri failed");
    }
    SysFreeString(bstrPath);
  }
}

void BM_CacheHitInProcess(benchmark::State& state) { RunHits(state, CacheHit().pLocal); }
BENCHMARK(BM_CacheHitInProcess)->Unit(benchmark::kMicrosecond);

void BM_CacheHitThroughServer(benchmark::State& state) { RunHits(state, CacheHit().pServed); }
BENCHMARK(BM_CacheHitThroughServer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
