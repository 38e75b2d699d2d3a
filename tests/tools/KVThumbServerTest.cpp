// kvthumb serve, register --server and the store commands' --server: the
// store's work done in one local server that the user's processes share.
// Each test has a runtime folder of its own and ends every server that ran
// in it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "IKVThumbnailIconStore.h"
#include "KVProxyStubFactory.h"
#include "KVThumbRun.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/com/rpc/Marshal.h"

namespace {

namespace fs = std::filesystem;

// The processes whose environment names folder as XDG_RUNTIME_DIR: the
// servers a test started, directly or on demand.
std::vector<pid_t> ServersOf(const fs::path& folder) {
  const std::string wanted = "XDG_RUNTIME_DIR=" + folder.string();
  std::vector<pid_t> pids;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    for (std::string variable; std::getline(in, variable, '\0');) {
      if (variable == wanted) pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return pids;
}

// Waits (bounded) until pred holds; whether it did.
template <class Pred>
bool WaitFor(Pred pred) {
  for (int i = 0; i < 500; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

// A sandbox with a runtime folder of its own, whose servers are ended when
// it goes.
class CServerSandbox : public CToolSandbox {
 public:
  CServerSandbox() {
    fs::create_directories(Runtime());
    ::chmod(Runtime().c_str(), 0700);
  }
  ~CServerSandbox() { EndServers(SIGTERM); }

  fs::path Runtime() const { return Dir() / "run"; }
  // Runs the tool with the sandbox's runtime folder (and more shell text
  // before it).
  SToolRun RunInSession(const std::string& args, const std::string& prefix = {}) const {
    return Run(args, "export XDG_RUNTIME_DIR='" + Runtime().string() + "'; " + prefix);
  }
  // Sends sig to every server of the sandbox and waits until they are gone;
  // how many there were.
  std::size_t EndServers(int sig) const {
    const std::vector<pid_t> pids = ServersOf(Runtime());
    for (pid_t pid : pids) ::kill(pid, sig);
    if (!WaitFor([&] { return ServersOf(Runtime()).empty(); })) {
      for (pid_t pid : ServersOf(Runtime())) ::kill(pid, SIGKILL);
    }
    return pids.size();
  }
  // Whether the store and the extractor are published by a live server.
  bool Serving() const {
    std::error_code error;
    const fs::path names = Runtime() / "kvcom" / "names";
    return fs::is_directory(names, error) &&
           std::distance(fs::directory_iterator(names, error), fs::directory_iterator()) >= 2;
  }
};

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

void MakePictures(const fs::path& folder, int nPictures) {
  fs::create_directories(folder);
  for (int i = 0; i < nPictures; ++i) {
    const fs::path picture = folder / ("p" + std::to_string(i) + ".png");
    ASSERT_EQ(std::system(("convert -size 96x64 plasma: '" + picture.string() + "'").c_str()), 0);
  }
}

}  // namespace

TEST(KVThumbServer, RegisteredServerStartsOnDemandAndGivesTheSamePaths) {
  CServerSandbox box;
  MakePictures(box.Dir() / "media", 2);
  const std::string a = (box.Dir() / "media" / "p0.png").string();
  const std::string b = (box.Dir() / "media" / "p1.png").string();

  // Nothing runs and nothing is registered: the store is not created.
  SToolRun run = box.RunInSession("get --server '" + a + "'");
  EXPECT_EQ(run.exitCode, 3) << run.out;
  EXPECT_NE(run.out.find("creating the thumbnail store failed: 0x80040154"), std::string::npos) << run.out;

  run = box.RunInSession("register --server");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  std::ifstream registry(box.Dir() / "registry.reg");
  const std::string text((std::istreambuf_iterator<char>(registry)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("LocalServer32]\n@=\"\\\"" KV_BIN_DIR "/kvthumb\\\" serve\""), std::string::npos) << text;

  // The first client starts the server; both answer as the tool does alone.
  const SToolRun alone = box.RunInSession("get '" + a + "'");
  ASSERT_EQ(alone.exitCode, 0) << alone.out;
  run = box.RunInSession("get --server '" + a + "' '" + b + "'");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(FirstLine(run.out), FirstLine(alone.out));
  EXPECT_TRUE(fs::is_regular_file(FirstLine(run.out.substr(run.out.find('\n') + 1)))) << run.out;
  EXPECT_TRUE(box.Serving());
  // Started as a daemon of its own: it holds no client's folder.
  for (pid_t pid : ServersOf(box.Runtime())) {
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd"), fs::path("/"));
  }
  run = box.RunInSession("batch --server media");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("made 0, already cached 2, failed 0"), std::string::npos) << run.out;

  // A second server for the same user is refused while the first lives.
  run = box.RunInSession("serve");
  EXPECT_EQ(run.exitCode, 3) << run.out;
  EXPECT_NE(run.out.find("another kvthumb serve already serves this user"), std::string::npos) << run.out;

  // unregister takes the local server away with the classes.
  run = box.RunInSession("unregister");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  registry.close();
  std::ifstream after(box.Dir() / "registry.reg");
  const std::string textAfter((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
  EXPECT_EQ(textAfter.find("LocalServer32"), std::string::npos) << textAfter;
  EXPECT_EQ(box.EndServers(SIGTERM), 1u);
}

TEST(KVThumbServer, StoreWorkIsDoneInTheServer) {
  CServerSandbox box;
  MakePictures(box.Dir() / "media", 1);
  const std::string a = (box.Dir() / "media" / "p0.png").string();
  // The server keeps its thumbnails under its own data folder; a client
  // with another one gets the server's path.
  SToolRun serve;
  const std::string servedData = "export XDG_DATA_HOME='" + (box.Dir() / "served").string() + "'; ";
  std::thread server([&] { serve = box.RunInSession("serve", servedData); });
  ASSERT_TRUE(WaitFor([&] { return box.Serving(); }));
  const SToolRun run = box.RunInSession("get --server '" + a + "'");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.rfind((box.Dir() / "served" / "Tarn" / ".thumbnails" / "large").string(), 0), 0u) << run.out;
  EXPECT_EQ(box.EndServers(SIGTERM), 1u);
  server.join();
  EXPECT_EQ(serve.exitCode, 0) << serve.out;
  EXPECT_EQ(serve.out.rfind("kvthumb serve: serving the thumbnail store and extractor", 0), 0u) << serve.out;
  EXPECT_FALSE(box.Serving());
}

TEST(KVThumbServer, ClientProcessesWithWorkersShareOneServer) {
  CServerSandbox box;
  MakePictures(box.Dir() / "media", 16);
  ASSERT_EQ(box.RunInSession("register --server").exitCode, 0);
  SToolRun first, second;
  std::thread one([&] { first = box.RunInSession("batch --server --jobs 3 media"); });
  std::thread two([&] { second = box.RunInSession("batch --server --jobs 3 media"); });
  one.join();
  two.join();
  for (const SToolRun* run : {&first, &second}) {
    EXPECT_EQ(run->exitCode, 0) << run->out;
    int nMade = 0, nCached = 0, nFailed = 0;
    const std::string summary = run->out.substr(run->out.find("made "));
    ASSERT_EQ(std::sscanf(summary.c_str(), "made %d, already cached %d, failed %d", &nMade, &nCached, &nFailed), 3)
        << run->out;
    EXPECT_EQ(nMade + nCached, 16) << run->out;
  }
  // One whole cache file per picture, nothing else left behind.
  EXPECT_EQ(CountWholeCacheFiles(box.Dir() / "data" / "Tarn" / ".thumbnails" / "large"), 16);
  // Both clients were served by one server, started by whichever came first.
  EXPECT_EQ(box.EndServers(SIGTERM), 1u);
}

TEST(KVThumbServer, IdleServerEndsOnItsOwnAndOptionsAreChecked) {
  CServerSandbox box;
  // No client comes: the server revokes its classes and ends.
  SToolRun run = box.RunInSession("serve --idle 1");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_FALSE(box.Serving());

  // A client holding a store keeps the server; once it lets go, the server
  // ends on its own.
  std::thread server([&] { run = box.RunInSession("serve --idle 1"); });
  ASSERT_TRUE(WaitFor([&] { return box.Serving(); }));
  ASSERT_NE(::dlopen(KV_BIN_DIR "/libKVThumbnailIconsGen.so", RTLD_NOW), nullptr);
  ASSERT_EQ(CoRegisterPSClsid(IID_IKVThumbnailIconStore, CLSID_KVThumbnailIconsGenPS), S_OK);
  ::setenv("XDG_RUNTIME_DIR", box.Runtime().c_str(), 1);
  CComPtr<IKVThumbnailIconStore> store;
  EXPECT_EQ(CoCreateInstance(CLSID_KVThumbnailIconStore, nullptr, CLSCTX_LOCAL_SERVER, &store), S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_TRUE(box.Serving()) << "the server went while a client held its store";
  store.Release();
  EXPECT_TRUE(WaitFor([&] { return !box.Serving(); }));
  box.EndServers(SIGTERM);
  server.join();
  EXPECT_EQ(run.exitCode, 0) << run.out;
  for (const char* args : {"serve --idle 0", "serve --idle x", "serve now"}) {
    run = box.RunInSession(args);
    EXPECT_EQ(run.exitCode, 2) << args << ": " << run.out;
  }
  // Without a runtime folder there is nowhere to serve.
  run = box.Run("serve", "unset XDG_RUNTIME_DIR; ");
  EXPECT_EQ(run.exitCode, 3) << run.out;
}
