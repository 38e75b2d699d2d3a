// kvthumb extract on real files: what it prints, what it writes, what it logs.
#include <gtest/gtest.h>

#include <regex>

#include "KVThumbRun.h"
#include "platform/gdiplus/VectorPictures.h"

namespace {

// The two literals join at compile time, so the photo is read from the source tree and not from
// the sandbox.
const std::string kPhoto = KV_SOURCE_DIR "/samples/sample-photo.jpg";

TEST(KVThumbExtract, WritesThePictureAndPrintsItsSource) {
  CToolSandbox box;
  // Run's string goes through a shell, so the path is single-quoted in case it holds spaces.
  SToolRun run = box.Run("extract '" + kPhoto + "' -s 64 -f png -o out.png");
  ASSERT_EQ(0, run.exitCode) << run.out;
  // A successful extract prints only where the picture came from, on one line.
  EXPECT_EQ("Original\n", run.out);
  std::ifstream png(box.Dir() / "out.png", std::ios::binary);
  char magic[4] = {};
  // A PNG begins with the byte 0x89 followed by "PNG"; the length-taking std::string keeps that
  // high byte and any NUL.
  png.read(magic, 4);
  EXPECT_EQ(std::string("\x89PNG", 4), std::string(magic, 4));
}

TEST(KVThumbExtract, WithoutAnOutputTheFileIsNamedAfterTheInputAndItsEncoding) {
  CToolSandbox box;
  for (const auto& [format, name] : {std::pair{"any", "sample-photo.jpg.thumbnail.jpg"},
                                     std::pair{"bmp", "sample-photo.jpg.thumbnail.bmp"},
                                     std::pair{"png", "sample-photo.jpg.thumbnail.png"}}) {
    SToolRun run = box.Run("extract '" + kPhoto + "' -s 32 -f " + format);
    ASSERT_EQ(0, run.exitCode) << run.out;
    // The name of the written file follows the source line on stdout.
    EXPECT_EQ(std::string("Original\n") + name + "\n", run.out);
    EXPECT_TRUE(std::filesystem::exists(box.Dir() / name)) << name;
  }
}

TEST(KVThumbExtract, LogsTheEnvironmentTheCallAndItsResultToTheRegistrysLogFile) {
  CToolSandbox box;
  // --transparent with BMP is asked for so that the log must hold the warning about it.
  ASSERT_EQ(0, box.Run("extract '" + kPhoto + "' -s 32 -f bmp --transparent -o out.bmp").exitCode);
  const std::string log = box.Log();
  // Each log line must have the full fixed layout: a one-digit severity, then category, process
  // and thread ids, source file, line, function and message.
  const std::regex line(R"(SEV: \d, CAT: [^,]+, PID: \d+, TID: \d+, FILE: [^,]+, LINE: \d+, FUNC: [^,]+, MSG: .*)");
  std::istringstream lines(log);
  int count = 0;
  // count grows in the loop's third clause, so it counts every line read, whether it matches or
  // not.
  for (std::string l; std::getline(lines, l); ++count) EXPECT_TRUE(std::regex_match(l, line)) << l;
  EXPECT_GT(count, 8);
  // The spaces after "Current OS:" are part of the expected text, so that label's padding is held
  // fixed.
  for (const char* text : {"MSG: Current Module FileName:", "MSG: Current OS:                ",
                           "MSG: Cannot extract transparent thumbnails in BMP format",
                           "MSG: Mediatype: CONTAINER.JPEG{IMAGE.JPEG}",
                           "MSG: return with out parameter peSource = Original"}) {
    EXPECT_NE(std::string::npos, log.find(text)) << text;
  }
  EXPECT_EQ(std::string::npos, log.find("Windows")) << "a Linux system is never named as Windows";
  EXPECT_NE(std::string::npos, log.find("Linux"));
  // "MSG: Module: " lines must appear at least once.
  EXPECT_NE(std::string::npos, log.find("MSG: Module: ")) << "our own modules carry a version note";
}

// Each case expects a piece of stdout: a result code, or the refusal words for a folder, which
// never reaches the component.
TEST(KVThumbExtract, FailuresPrintTheCodeAndItsTextAndExitNonZero) {
  CToolSandbox box;
  struct Case {
    std::string args;
    std::string code;
  } cases[] = {
      {"extract '" + kPhoto + "' --format-word 0x8000 -o x", "0x80070057"},
      {"extract '/nonexistent/photo.jpg' -o x", "0x80004005"},
      {"extract '" + box.Dir().string() + "' -o x", "not a regular file"},
      {"extract '" + kPhoto + "' --shell-only -o x", "0x80004005"},
  };
  for (const Case& c : cases) {
    SToolRun run = box.Run(c.args);
    EXPECT_NE(0, run.exitCode) << c.args;
    EXPECT_NE(std::string::npos, run.out.find(c.code)) << run.out;
    // Every failing case must leave no output file named x behind.
    EXPECT_FALSE(std::filesystem::exists(box.Dir() / "x")) << "no picture is written on failure";
  }
  // Usage errors exit 2, apart from extraction failures.
  EXPECT_EQ(2, box.Run("extract").exitCode);
  EXPECT_EQ(2, box.Run("extract '" + kPhoto + "' -f gif").exitCode);
}

// The bytes decide, never the name: an SVG named .jpg is drawn as a photo, a
// PDF named .jpg is no picture.
TEST(KVThumbExtract, SvgNamedJpegIsDrawnAndPdfNamedJpegIsRefused) {
  CToolSandbox box;
  // The helpers supply SVG and PDF bytes; only the misleading .jpg names are chosen here.
  std::ofstream(box.Dir() / "drawing.jpg", std::ios::binary) << VectorTest::BlueSquareSvg();
  std::ofstream(box.Dir() / "document.jpg", std::ios::binary) << VectorTest::MinimalPdf();
  SToolRun run = box.Run("extract drawing.jpg -s 64 -f bmp -o out.bmp");
  ASSERT_EQ(0, run.exitCode) << run.out;
  EXPECT_EQ("Original\n", run.out);
  // A 64 x 48 BMP, bottom-up rows of 3 bytes a pixel: the middle is blue.
  std::ifstream bmp(box.Dir() / "out.bmp", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(bmp)), std::istreambuf_iterator<char>());
  // 54 bytes of headers come before the pixels. A row of 64 pixels at 3 bytes is 192 bytes, a
  // multiple of 4, so rows carry no padding.
  ASSERT_GE(bytes.size(), 54u + 64 * 48 * 3);
  // The middle pixel is at row 24, column 32: 54 + (24 * 64 + 32) * 3 = 54 + 4704 = 4758.
  const std::size_t middle = 54 + (24 * 64 + 32) * 3;
  // BMP stores blue first, so pure blue is FF 00 00.
  EXPECT_EQ(bytes.substr(middle, 3), std::string("\xFF\x00\x00", 3)) << "BGR of blue";

  run = box.Run("extract document.jpg -s 64 -f bmp -o out2.bmp");
  // Exit code 1 marks a failed extraction, and nothing is written.
  EXPECT_EQ(1, run.exitCode) << run.out;
  EXPECT_FALSE(std::filesystem::exists(box.Dir() / "out2.bmp"));
}

TEST(KVThumbExtract, HelpAndVersion) {
  CToolSandbox box;
  SToolRun help = box.Run("--help");
  EXPECT_EQ(0, help.exitCode);
  // The general help must show the extract synopsis with its optional "--".
  EXPECT_NE(std::string::npos, help.out.find("extract [--] URI"));
  SToolRun version = box.Run("--version");
  EXPECT_EQ(0, version.exitCode);
  // Position 0 means the version line starts with "kvthumb ".
  EXPECT_EQ(0u, version.out.find("kvthumb "));
}

}  // namespace
