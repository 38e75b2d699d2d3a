// kvthumb with the desktop shell allowed, on a thumbnailer of the test's own
// for text files (in the sandbox's XDG_DATA_HOME) that draws a red square of
// the size it is asked for.
#include <gtest/gtest.h>

#include "KVThumbRun.h"

namespace {

namespace fs = std::filesystem;

// Drops the newlines that end a command's output, so that a printed path can be quoted into the
// next command line.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Installs a thumbnailer for text/plain only: the entry's Exec line passes the requested size as
// %s and the output file as %o, and the script hands both to ImageMagick, so a size of 64 yields a
// 64x64 red PNG.
void RegisterThumbnailer(const CToolSandbox& box) {
  const fs::path program = box.Dir() / "red-thumbnailer";
  std::ofstream(program) << "#!/bin/sh\nexec convert -size \"${1}x${1}\" xc:red \"png:$2\"\n";
  // Without execute permission the thumbnailer could not be started, and every shell extraction
  // would fail.
  fs::permissions(program, fs::perms::owner_all);
  fs::create_directories(box.Dir() / "data" / "thumbnailers");
  std::ofstream(box.Dir() / "data" / "thumbnailers" / "red.thumbnailer")
      << "[Thumbnailer Entry]\nExec=" << program.string() << " %s %o\nMimeType=text/plain;\n";
}

}  // namespace

TEST(KVThumbShell, UseShellMakesWhatTheComponentCannotEvenOverAFailMarker) {
  CToolSandbox box;
  RegisterThumbnailer(box);
  fs::create_directories(box.Dir() / "notes");
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(box.Dir() / "notes" / name) << "Shopping list\n";
  const std::string notes = (box.Dir() / "notes" / "a.txt").string();

  // Without --use-shell, the failed get leaves a fail marker, and the shell run below must make
  // the thumbnail in spite of it.
  EXPECT_EQ(box.Run("get '" + notes + "'").exitCode, 1) << "the store's own extraction has nothing for text";
  EXPECT_EQ(box.Run("state '" + notes + "'").out, "KVTHUMBNAIL_STATE_FAILED 4\n");

  SToolRun run = box.Run("get '" + notes + "' --use-shell");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  // The plain get asked the shell for 256, so the red square is 256 wide.
  EXPECT_EQ(box.RunTool("/usr/bin/vipsheader", "-f width '" + Trimmed(run.out) + "'").out, "256\n");
  EXPECT_EQ(box.Run("state '" + notes + "'").out, "KVTHUMBNAIL_STATE_VALID 5\n");

  run = box.Run("extract '" + notes + "' --use-shell -s 64 -f png -o out.png");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(box.RunTool("/usr/bin/vipsheader", "-f width out.png").out, "64\n");
  EXPECT_EQ(box.Run("extract '" + notes + "' -s 64 -f png -o out2.png").exitCode, 1) << "not without the shell";

  run = box.Run("batch '" + (box.Dir() / "notes").string() + "' --use-shell --size small --jobs 2");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("made 2, already cached 0, failed 0"), std::string::npos) << run.out;
}
