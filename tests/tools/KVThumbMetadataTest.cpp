// kvthumb mediatype and kvthumb metadata on the cover-art fixtures.
#include <gtest/gtest.h>

#include <regex>

#include "KVThumbRun.h"

namespace {

// Built by adjoining string literals, so KV_SOURCE_DIR must be a string literal; the trailing
// slash lets each case append a bare file name.
const std::string kFixtures = KV_SOURCE_DIR "/tests/coverart/";

// Each case compares the whole output, including the newline, so a failure must still print
// exactly one empty line and exit with 1.
TEST(KVThumbMetadata, MediaTypePrintsTheTextualFormOrAnEmptyLine) {
  CToolSandbox box;
  const struct {
    std::string file;
    std::string out;
    int exitCode;
  } kCases[] = {
      {"front.mp3", "CONTAINER.MP3{AUDIO.MPEG2_L3}\n", 0},
      {"front.flac", "CONTAINER.FLAC{AUDIO.FLAC}\n", 0},
      // Not media at all, and no file.
      {"make_fixtures.sh", "\n", 1},
      {"missing.mp3", "\n", 1},
  };
  for (const auto& c : kCases) {
    // Run passes args through the shell, so the path is single-quoted to keep it one argument.
    const SToolRun run = box.Run("mediatype '" + kFixtures + c.file + "'");
    EXPECT_EQ(c.exitCode, run.exitCode) << c.file;
    EXPECT_EQ(c.out, run.out) << c.file;
  }
  // Without a file the tool exits with 2, kept apart from the 1 of a file whose type cannot be
  // found.
  EXPECT_EQ(2, box.Run("mediatype").exitCode);
}

TEST(KVThumbMetadata, MetadataPrintsEveryContainerWithBinaryValuesBySize) {
  CToolSandbox box;
  const SToolRun run = box.Run("metadata '" + kFixtures + "front.mp3'");
  ASSERT_EQ(0, run.exitCode) << run.out;
  // Every line after the first is searched with a leading newline so it matches a whole line and
  // not the tail of a longer key; binary values print as their size, such as <344 bytes>, not
  // their bytes.
  for (const char* line : {"[general]\n", "\nVUDA.MetaData.ContainerFormat=MP3\n",
                           "\nVUDA.MetaData.CoverArtFrontCount=1\n", "\nVUDA.MetaData.CoverArtFrontImage.0=<344 bytes>\n",
                           "\nVUDA.MetaData.CoverArtFrontMimeType.=image/jpeg\n", "\n[stream 0]\n",
                           "\nVUDA.MetaData.StreamType=AUDIO\n"}) {
    EXPECT_NE(std::string::npos, run.out.find(line)) << line << " in\n" << run.out;
  }
  // The general container must be printed before the first stream.
  EXPECT_LT(run.out.find("[general]"), run.out.find("[stream 0]"));

  // A linked picture is a string, shown as it is.
  const SToolRun linked = box.Run("metadata '" + kFixtures + "link_existing.mp3'");
  EXPECT_NE(std::string::npos, linked.out.find("\nVUDA.MetaData.CoverArtFrontImage.0=linked_cover.jpg\n"))
      << linked.out;
}

TEST(KVThumbMetadata, MetadataFailuresPrintTheCodeAndLogOnlyWellFormedLines) {
  CToolSandbox box;
  const SToolRun missing = box.Run("metadata '" + kFixtures + "missing.mp3'");
  EXPECT_EQ(1, missing.exitCode);
  EXPECT_NE(std::string::npos, missing.out.find("failed: 0x")) << missing.out;
  const SToolRun noise = box.Run("metadata '" + kFixtures + "make_fixtures.sh'");
  EXPECT_EQ(1, noise.exitCode) << noise.out;
  EXPECT_EQ(2, box.Run("metadata").exitCode);

  // The tool's own helpers log beside the component module; every line is
  // one whole record.
  ASSERT_EQ(0, box.Run("extract '" + kFixtures + "front.mp3' -s 32 -o out.png").exitCode);
  // All runs in box share one log file, so it also holds the records of the failed metadata runs
  // above, not only those of the extract.
  const std::string log = box.Log();
  EXPECT_NE(std::string::npos, log.find("Cannot open")) << log;
  EXPECT_NE(std::string::npos, log.find("MSG: Mediatype: CONTAINER.MP3{AUDIO.MPEG2_L3}")) << log;
  // Every log line must be one record of this shape: a one-digit severity, category, file and
  // function without commas, and the message to the end of the line.
  const std::regex record(R"(SEV: \d, CAT: [^,]+, PID: \d+, TID: \d+, FILE: [^,]+, LINE: \d+, FUNC: [^,]+, MSG: .*)");
  std::istringstream lines(log);
  for (std::string l; std::getline(lines, l);) EXPECT_TRUE(std::regex_match(l, record)) << l;
}

}  // namespace
