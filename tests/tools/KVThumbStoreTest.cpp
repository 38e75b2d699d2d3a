// kvthumb get, state, load, save, delete and batch over real pictures, in a
// private data folder of each sandbox.
#include <gtest/gtest.h>

#include <thread>

#include "KVThumbRun.h"
#include "platform/gdiplus/VectorPictures.h"

namespace {

namespace fs = std::filesystem;

// Pictures made by ImageMagick in the sandbox, plus one file that is none.
void MakeMedia(const fs::path& folder, int nPictures) {
  fs::create_directories(folder / "sub");
  for (int i = 0; i < nPictures; ++i) {
    const fs::path picture = folder / (i % 2 ? "sub" : ".") / ("p" + std::to_string(i) + ".jpg");
    ASSERT_EQ(std::system(("convert -size 160x120 plasma: '" + picture.string() + "'").c_str()), 0);
  }
  std::ofstream(folder / "sub" / "notes.txt") << "not a picture";
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The lines of a batch run's output that start (or do not start) with the
// progress lines' "batch: ".
std::vector<std::string> Lines(const std::string& text, bool bProgress = false) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if ((line.rfind("batch: ", 0) == 0) == bProgress) lines.push_back(line);
  }
  return lines;
}

}  // namespace

TEST(KVThumbStore, GetStateLoadSaveDelete) {
  CToolSandbox box;
  MakeMedia(box.Dir() / "media", 1);
  const std::string photo = (box.Dir() / "media" / "p0.jpg").string();

  EXPECT_EQ(box.Run("get '" + photo + "' --no-extract").exitCode, 1);
  SToolRun run = box.Run("get '" + photo + "'");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const fs::path cached = Trimmed(run.out);
  EXPECT_EQ(cached.parent_path(), box.Dir() / "data" / "Tarn" / ".thumbnails" / "large");
  EXPECT_TRUE(fs::is_regular_file(cached));
  EXPECT_EQ(box.Run("state '" + photo + "'").out, "KVTHUMBNAIL_STATE_VALID 5\n");
  EXPECT_EQ(box.Run("state '" + photo + "' --size small").out, "KVTHUMBNAIL_STATE_NONE 1\n");

  run = box.Run("get '" + photo + "' --app Player --size normal");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(fs::path(Trimmed(run.out)).parent_path(),
            box.Dir() / "data" / "Tarn" / "Player" / ".thumblocal" / "normal");

  ASSERT_EQ(box.Run("load '" + photo + "' -o loaded.jpg").exitCode, 0);
  EXPECT_EQ(fs::file_size(box.Dir() / "loaded.jpg"), fs::file_size(cached));

  ASSERT_EQ(box.Run("save '" + photo + "' '" + photo + "' --size small").exitCode, 0);
  EXPECT_EQ(box.Run("state '" + photo + "' --size small").out, "KVTHUMBNAIL_STATE_VALID 5\n");

  ASSERT_EQ(box.Run("delete '" + photo + "'").exitCode, 0);
  EXPECT_FALSE(fs::exists(cached));
  EXPECT_EQ(box.Run("state '" + photo + "'").out, "KVTHUMBNAIL_STATE_NONE 1\n");
}

// A name that is not UTF-8 (Latin-1 "café.jpg" from an old archive) is
// thumbnailed like any other, as a path and as a file URI, and its cache file
// is named by the MD5 of its own bytes.
TEST(KVThumbStore, NamesThatAreNotUtf8AreThumbnailed) {
  CToolSandbox box;
  MakeMedia(box.Dir() / "media", 1);
  const fs::path latin1 = box.Dir() / "media" / "caf\xE9.jpg";
  fs::rename(box.Dir() / "media" / "p0.jpg", latin1);
  SToolRun run = box.Run("get '" + latin1.string() + "'");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(fs::is_regular_file(Trimmed(run.out)));
  EXPECT_EQ(box.Run("state '" + latin1.string() + "'").out, "KVTHUMBNAIL_STATE_VALID 5\n");
  run = box.Run("get 'file://" + (box.Dir() / "media" / "caf%E9.jpg").string() + "'");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(fs::is_empty(box.Dir() / "data" / "Tarn" / ".thumbnails" / "fail")) << "no fail marker";
}

// A saved picture must be a raster picture: a PDF or an SVG is refused and
// leaves the thumbnail as it was.
TEST(KVThumbStore, SaveRefusesDocumentsAndDrawings) {
  CToolSandbox box;
  MakeMedia(box.Dir() / "media", 1);
  const std::string photo = (box.Dir() / "media" / "p0.jpg").string();
  std::ofstream(box.Dir() / "document.pdf", std::ios::binary) << VectorTest::MinimalPdf();
  std::ofstream(box.Dir() / "drawing.svg", std::ios::binary) << VectorTest::BlueSquareSvg();
  for (const char* picture : {"document.pdf", "drawing.svg"}) {
    const SToolRun run = box.Run("save '" + photo + "' " + picture);
    EXPECT_EQ(run.exitCode, 1) << picture << ": " << run.out;
    EXPECT_EQ(box.Run("state '" + photo + "'").out, "KVTHUMBNAIL_STATE_NONE 1\n") << picture;
  }
}

TEST(KVThumbStore, UsageErrorsAndRefusedNames) {
  CToolSandbox box;
  for (const char* args : {"get", "get x --size huge", "get x --jobs 2", "load x", "save x", "batch x --jobs 0"}) {
    EXPECT_EQ(box.Run(args).exitCode, 2) << args;
  }
  SToolRun run = box.Run("get /tmp/x.jpg --app ..");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("0x80070057"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(box.Dir() / "data" / ".thumblocal"));
}

TEST(KVThumbStore, BatchSumsUpAndRemembersFailures) {
  CToolSandbox box;
  MakeMedia(box.Dir() / "media", 4);
  SToolRun run = box.Run("batch media --jobs 2");
  EXPECT_EQ(run.exitCode, 1) << "one file is no picture";
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0], "made 4, already cached 0, failed 1: 1 no extractor for this media type");
  EXPECT_EQ(lines[1].rfind("  failed 1: 0x80004005", 0), 0u) << lines[1];
  EXPECT_EQ(std::distance(fs::directory_iterator(box.Dir() / "data" / "Tarn" / ".thumbnails" / "large"),
                          fs::directory_iterator()),
            4);

  run = box.Run("batch media missing --jobs 1");
  lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0], "made 0, already cached 4, failed 2: 1 failed before, 1 no such file");
  EXPECT_EQ(lines[1], "  failed 1: failed before, and the file has not changed since");
  EXPECT_EQ(lines[2], "  failed 1: no such file or folder: missing");

  // Progress comes as plain lines when the output is no terminal.
  run = box.Run("batch media/sub/p1.jpg");
  lines = Lines(run.out, true);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  EXPECT_EQ(lines[0].rfind("batch: 1/1 done, ", 0), 0u) << run.out;
  EXPECT_NE(lines[0].find(" files/s, "), std::string::npos) << run.out;
  EXPECT_EQ(Lines(run.out), std::vector<std::string>{"made 0, already cached 1, failed 0"});
  EXPECT_EQ(run.exitCode, 0);
}

TEST(KVThumbStore, TwoBatchProcessesShareOneStore) {
  CToolSandbox box;
  MakeMedia(box.Dir() / "media", 24);
  SToolRun first, second;
  std::thread one([&] { first = box.Run("batch media --jobs 2"); });
  std::thread two([&] { second = box.Run("batch media --jobs 2"); });
  one.join();
  two.join();
  for (const SToolRun* run : {&first, &second}) {
    EXPECT_EQ(run->exitCode, 1) << run->out;
    int nMade = 0, nCached = 0, nFailed = 0;
    const std::vector<std::string> summary = Lines(run->out);
    ASSERT_FALSE(summary.empty()) << run->out;
    ASSERT_EQ(std::sscanf(summary[0].c_str(), "made %d, already cached %d, failed %d", &nMade, &nCached, &nFailed), 3)
        << run->out;
    EXPECT_EQ(nMade + nCached, 24) << run->out;
    EXPECT_EQ(nFailed, 1) << run->out;
  }
  // Every cache file is whole, and no temporary file stays behind.
  const fs::path root = box.Dir() / "data" / "Tarn" / ".thumbnails";
  EXPECT_EQ(CountWholeCacheFiles(root / "large"), 24);
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "fail"), fs::directory_iterator()), 1);
}
