// Which shared libraries kvthumb loads for a request, as the dynamic loader
// reports them (LD_DEBUG=files): a cache hit and the informational commands
// load no media library, and a photo loads the imaging library but none of
// the audio, video or metadata libraries.
#include <gtest/gtest.h>

#include <set>

#include "KVThumbRun.h"

namespace {

namespace fs = std::filesystem;

// The file names (without folder) of every library the loader opened in a
// run whose LD_DEBUG output went to files starting with prefix.
std::set<std::string> LoadedLibraries(const fs::path& folder, const std::string& prefix) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find("file=");
      if (at == std::string::npos) continue;
      const std::string file = line.substr(at + 5, line.find(' ', at) - at - 5);
      names.insert(fs::path(file).filename().string());
    }
  }
  return names;
}

// The first loaded library whose name starts with one of the stems, or "".
std::string FirstOf(const std::set<std::string>& loaded, std::initializer_list<const char*> stems) {
  for (const std::string& name : loaded)
    for (const char* stem : stems)
      if (name.rfind(stem, 0) == 0) return name;
  return {};
}

// Media and imaging libraries, and the component's modules that hold them.
constexpr std::initializer_list<const char*> kImaging = {"libvips", "libkvgdiplus", "libImageProcess", "libexif",
                                                          "libheif"};
constexpr std::initializer_list<const char*> kMetadata = {"libRoRezuVezo", "libmagic"};
constexpr std::initializer_list<const char*> kAudioVideo = {"libRoRezuVezoMedia", "libtag", "libavformat",
                                                             "libavcodec", "libgst", "libkvdshow",
                                                             "libTarnFilters"};

class KVThumbLoadedLibrariesTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef KV_IMAGING_LOADED_AT_START
    GTEST_SKIP() << "this build loads libvips at start-up in every program";
#endif
    ASSERT_EQ(std::system(("convert -size 160x120 plasma: '" + (sandbox.Dir() / "p.jpg").string() + "'").c_str()),
              0);
    std::ofstream(sandbox.Dir() / "notes.txt") << "not a picture";
  }

  // Runs kvthumb with the loader's report on, and the libraries it loaded.
  std::set<std::string> Loaded(const std::string& args, int expectedExit = 0) {
    const std::string prefix = "ld-" + std::to_string(++runs);
    const SToolRun run = sandbox.Run(args, "LD_DEBUG=files LD_DEBUG_OUTPUT='" + (sandbox.Dir() / prefix).string() + "'");
    EXPECT_EQ(run.exitCode, expectedExit) << args << "\n" << run.out;
    return LoadedLibraries(sandbox.Dir(), prefix + ".");
  }

  CToolSandbox sandbox;
  int runs = 0;
};

TEST_F(KVThumbLoadedLibrariesTest, CacheHitsAndInformationLoadNoMediaLibrary) {
  ASSERT_EQ(sandbox.Run("get p.jpg").exitCode, 0);
  ASSERT_EQ(sandbox.Run("get notes.txt").exitCode, 1);  // leaves a fail marker
  struct SCase {
    const char* args;
    int exitCode;
    bool bComponent;  // whether the component itself is loaded
    bool bMetadata;   // whether the tool detects the media type to name why a file failed
  };
  const SCase cases[] = {
      {"--version", 0, false, false},     {"--help", 0, false, false},         {"get p.jpg", 0, true, false},
      {"state p.jpg", 0, true, false},    {"state notes.txt", 0, true, false}, {"get notes.txt", 1, true, true},
      {"delete p.jpg", 0, true, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.args);
    const std::set<std::string> loaded = Loaded(c.args, c.exitCode);
    EXPECT_EQ(FirstOf(loaded, {"libKVThumbnailIconsGen"}).empty(), !c.bComponent);
    EXPECT_EQ(FirstOf(loaded, kImaging), "");
    EXPECT_EQ(FirstOf(loaded, kMetadata).empty(), !c.bMetadata);
    EXPECT_EQ(FirstOf(loaded, kAudioVideo), "");
  }
}

TEST_F(KVThumbLoadedLibrariesTest, PhotoLoadsImagingButNoAudioOrVideoLibrary) {
  const std::set<std::string> loaded = Loaded("get p.jpg");
  EXPECT_NE(FirstOf(loaded, {"libvips"}), "");
  EXPECT_NE(FirstOf(loaded, {"libmagic"}), "");
  EXPECT_EQ(FirstOf(loaded, kAudioVideo), "");
}

}  // namespace

namespace {

// The tool and the modules of a request in a folder of their own, as an
// installation would have them, without the GDI+ module.
TEST(KVThumbMissingModuleTest, WithoutTheGdiplusModuleTheStoreFailsAsAtStartAndTriesAgain) {
  CToolSandbox sandbox;
  const fs::path bin = sandbox.Dir() / "bin";
  fs::create_directories(bin);
  for (const char* file : {"kvthumb", "libKVThumbnailIconsGen.so", "KVThumbnailIconsGen.manifest", "libkvcom.so",
                           "libRoRezuVezo.so", "libRoRezuVezoMedia.so", "libImageProcess.so"})
    fs::copy_file(fs::path(KV_BIN_DIR) / file, bin / file);
  ASSERT_EQ(std::system(("convert -size 100x80 plasma: '" + (sandbox.Dir() / "p.jpg").string() + "'").c_str()), 0);
  const auto Run = [&](const std::string& args) { return sandbox.RunTool((bin / "kvthumb").string(), args); };

  const SToolRun failed = Run("get p.jpg");
  EXPECT_EQ(failed.exitCode, 1) << failed.out;
  EXPECT_NE(failed.out.find("0x80004005"), std::string::npos) << failed.out;
  EXPECT_NE(sandbox.Log().find("Cannot initialize GDI+"), std::string::npos);
  // The imaging library was missing, not the picture unreadable: no fail marker.
  EXPECT_NE(Run("state p.jpg").out.find("KVTHUMBNAIL_STATE_NONE"), std::string::npos);

  fs::copy_file(fs::path(KV_BIN_DIR) / "libkvgdiplus.so", bin / "libkvgdiplus.so");
  EXPECT_EQ(Run("get p.jpg").exitCode, 0);
  EXPECT_NE(Run("state p.jpg").out.find("KVTHUMBNAIL_STATE_VALID"), std::string::npos);
}

}  // namespace
