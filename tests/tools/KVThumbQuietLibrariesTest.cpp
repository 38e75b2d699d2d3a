// kvthumb keeps the libraries' own messages off the terminal: a damaged
// photo (libvips), a cut MP4 read for its metadata (libavformat) and one
// whose frame is grabbed (GStreamer) log their libraries' complaints under
// the library's name; only with KVTHUMB_DEBUG do they reach standard error.
#include <gtest/gtest.h>

#include <cstdlib>

#include "KVThumbRun.h"

namespace {

// Runs a shell command in the sandbox's folder.
bool Make(const CToolSandbox& box, const std::string& command) {
  return std::system(("cd '" + box.Dir().string() + "' && " + command).c_str()) == 0;
}

TEST(KVThumbQuietLibraries, LibraryMessagesGoToTheLogAndToTheTerminalOnlyWithKvthumbDebug) {
  CToolSandbox box;
  ASSERT_TRUE(Make(box,
                   "convert -size 320x240 plasma:fractal -quality 90 photo.jpg && head -c 4000 photo.jpg > damaged.jpg"
                   " && ffmpeg -v error -y -f lavfi -i testsrc=s=160x120:d=2:r=10 -c:v libx264 -pix_fmt yuv420p"
                   " clip.mp4 && head -c 3000 clip.mp4 > no-index.mp4 && head -c 7000 clip.mp4 > cut.mp4"));
  const struct {
    std::string category;
    std::string args;
    std::string printed;  // what the library prints on standard error
  } kCases[] = {
      {"libvips", "extract damaged.jpg -o out.png", "VIPS-WARNING"},
      {"libavformat", "metadata no-index.mp4", "moov atom not found"},
      {"GStreamer", "extract cut.mp4 -o out.png", "This file is incomplete and cannot be played"},
  };
  for (const auto& c : kCases) {
    std::filesystem::remove(box.Dir() / "kv.log");
    const SToolRun quiet = box.Run(c.args);
    EXPECT_EQ(std::string::npos, quiet.out.find(c.printed)) << c.category << ":\n" << quiet.out;
    EXPECT_NE(std::string::npos, box.Log().find("SEV: 2, CAT: " + c.category + ", ")) << c.category << ":\n"
                                                                                         << box.Log();
    const SToolRun verbose = box.Run(c.args, "KVTHUMB_DEBUG=1");
    EXPECT_NE(std::string::npos, verbose.out.find(c.printed)) << c.category << ":\n" << verbose.out;
  }
}

// libmagic writes its warnings about a broken magic database itself, with
// no way to take them; why the database did not load is logged.
TEST(KVThumbQuietLibraries, AMagicDatabaseThatDoesNotLoadIsLoggedAsLibmagicsMessage) {
  CToolSandbox box;
  ASSERT_TRUE(Make(box, "printf '0 string ABC Test\\n0 badtype foo\\n' > broken.magic && printf 'ABC' > abc.bin"));
  box.Run("mediatype abc.bin", "MAGIC=broken.magic");
  EXPECT_NE(std::string::npos, box.Log().find("SEV: 2, CAT: libmagic, ")) << box.Log();
}

}  // namespace
