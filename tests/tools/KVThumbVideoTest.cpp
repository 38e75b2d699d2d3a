// kvthumb on videos as a user runs it: one frame per video in the display
// shape, and a batch over a folder of photos, songs and videos that fills the
// store.
#include <gtest/gtest.h>

#include "KVThumbRun.h"
#include "fixtures/videos/TestVideos.h"

namespace {

namespace fs = std::filesystem;

// "WIDTHxHEIGHT" of a picture, read by vipsheader.
std::string Dimensions(const fs::path& picture) {
  // Both readings come from one shell line, width first. With &&, a failing first call prints
  // nothing, so no newline is found and the result is empty. For the output "160\n120\n", the text
  // before the newline is 160 and the rest, trimmed, is 120, which gives "160x120".
  const std::string command = "vipsheader -f width '" + picture.string() + "' && vipsheader -f height '" +
                              picture.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  char buffer[64] = {};
  std::string text;
  while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  ::pclose(pipe);
  const size_t newline = text.find('\n');
  if (newline == std::string::npos) return {};
  std::string height = text.substr(newline + 1);
  while (!height.empty() && height.back() == '\n') height.pop_back();
  return text.substr(0, newline) + "x" + height;
}

class KVThumbVideo : public ::testing::Test {
 protected:
  // Every test in the suite stops at once when no video folder is known, instead of failing on
  // each file.
  static void SetUpTestSuite() { ASSERT_FALSE(TestVideoFolder().empty()); }
  static inline const fs::path s_videos = TestVideoFolder();
};

TEST_F(KVThumbVideo, ExtractGivesAFrameInTheDisplayShape) {
  CToolSandbox box;
  const struct {
    const char* video;
    const char* size;
  } cases[] = {
      {"start_black.mp4", "160x120"},
      {"anamorphic.mp4", "160x90"},   // stored 720x576, shown 16:9
      {"rotated.mp4", "120x160"},     // stored 320x240, turned a quarter
      {"vp9.mkv", "160x120"},
      {"late_start.ts", "160x120"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video);
    SToolRun run = box.Run("extract '" + (s_videos / c.video).string() + "' -s 160 -f png -o out.png");
    ASSERT_EQ(0, run.exitCode) << run.out;
    // With -o given, extract prints only the source on stdout and not the output path, so the
    // whole output is this one line.
    EXPECT_EQ("Original\n", run.out);
    EXPECT_EQ(c.size, Dimensions(box.Dir() / "out.png"));
  }
}

TEST_F(KVThumbVideo, BatchOverPhotosSongsAndVideosFillsTheStore) {
  CToolSandbox box;
  const fs::path media = box.Dir() / "media";
  fs::create_directories(media);
  ASSERT_EQ(std::system(("convert -size 160x120 plasma: '" + (media / "photo.jpg").string() + "'").c_str()), 0);
  // One photo, this song and six videos make the eight files the batch must thumbnail, with none
  // failing.
  fs::copy_file(KV_SOURCE_DIR "/tests/coverart/front.mp3", media / "song.mp3");
  for (const char* video : {"h264.mov", "vp8.webm", "mjpeg.avi", "mpeg2.mpg", "wmv2.wmv", "theora.ogv"})
    fs::copy_file(s_videos / video, media / video);

  SToolRun run = box.Run("batch media --jobs 2");
  EXPECT_EQ(0, run.exitCode) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("made 8, already cached 0, failed 0")) << run.out;
  // One cache file per source in the large folder shows that every thumbnail reached the store.
  EXPECT_EQ(8, std::distance(fs::directory_iterator(box.Dir() / "data" / "Tarn" / ".thumbnails" / "large"),
                             fs::directory_iterator()));
}

}  // namespace
