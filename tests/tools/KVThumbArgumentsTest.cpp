// What kvthumb accepts on its command line: the range of sizes, "--"
// ending the options of every command, and what a usage error says.
#include <gtest/gtest.h>

#include "KVThumbRun.h"

namespace {

namespace fs = std::filesystem;

// Width and height from a PNG's header.
std::pair<unsigned, unsigned> PngSize(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  const auto word = [&](int at) {
    return unsigned(header[at]) << 24 | unsigned(header[at + 1]) << 16 | unsigned(header[at + 2]) << 8 | header[at + 3];
  };
  return {word(16), word(20)};
}

TEST(KVThumbArguments, SizesFromOneTo4096KeepTheSourcesShape) {
  CToolSandbox box;
  ASSERT_EQ(
      std::system(("convert -size 300x200 gradient:red-blue '" + (box.Dir() / "wide.jpg").string() + "'").c_str()), 0);
  for (const char* size : {"0", "-1", "4097", "16385", "2147483647", "-2147483648", "12px", ""}) {
    SCOPED_TRACE(size);
    SToolRun run = box.Run(std::string("extract wide.jpg -f png -o out.png -s '") + size + "'");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "kvthumb extract: size must be a number from 1 to 4096\n");
    EXPECT_FALSE(fs::exists(box.Dir() / "out.png"));
  }
  // The longer side is the size; the shorter one keeps the ratio 3:2 and is
  // never less than a pixel.
  for (const auto& [size, width, height] :
       {std::tuple{"1", 1u, 1u}, {"2", 2u, 1u}, {"010", 10u, 7u}, {"4096", 4096u, 2731u}}) {
    SCOPED_TRACE(size);
    SToolRun run = box.Run(std::string("extract wide.jpg -f png -o out.png -s ") + size);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const auto [w, h] = PngSize(box.Dir() / "out.png");
    EXPECT_EQ(w, width);
    EXPECT_NEAR(h, height, 1);
  }
  EXPECT_NE(box.Run("--help").out.find("SIZE a number from 1 to 4096"), std::string::npos);
}

TEST(KVThumbArguments, DoubleDashEndsTheOptionsOfEveryCommand) {
  CToolSandbox box;
  fs::copy_file(KV_SOURCE_DIR "/samples/sample-photo.jpg", box.Dir() / "-o.jpg");
  SToolRun run = box.Run("extract -s 32 -- -o.jpg");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out, "Original\n-o.jpg.thumbnail.jpg\n");
  EXPECT_TRUE(fs::exists(box.Dir() / "-o.jpg.thumbnail.jpg"));
  for (const char* args : {"mediatype -- -o.jpg", "metadata -- -o.jpg", "get --size small -- -o.jpg", "state -- -o.jpg",
                           "batch --jobs 1 -- -o.jpg", "delete -- -o.jpg"}) {
    run = box.Run(args);
    EXPECT_EQ(run.exitCode, 0) << args << "\n" << run.out;
  }
  // Without it the name is taken for an option.
  EXPECT_EQ(box.Run("extract -o.jpg").exitCode, 2);
  EXPECT_EQ(box.Run("get -o.jpg").exitCode, 2);
}

// Every command answers --help (and "help COMMAND") with its own usage.
TEST(KVThumbArguments, EveryCommandHasItsOwnHelp) {
  CToolSandbox box;
  for (const char* command : {"extract", "mediatype", "metadata", "get", "state", "load", "save", "delete", "batch",
                              "register", "unregister"}) {
    for (const std::string& args : {std::string(command) + " --help", std::string(command) + " x -h",
                                    std::string("help ") + command}) {
      const SToolRun run = box.Run(args);
      EXPECT_EQ(run.exitCode, 0) << args;
      EXPECT_EQ(run.out.rfind(std::string("usage: kvthumb ") + command, 0), 0u) << args << "\n" << run.out;
    }
  }
  EXPECT_EQ(box.Run("help nosuchcommand").exitCode, 2);
  // After "--" it is a file name like any other.
  EXPECT_EQ(box.Run("state -- --help").out, "KVTHUMBNAIL_STATE_NONE 1\n");
  // --verbose is taken before or after the command and changes no result.
  EXPECT_EQ(box.Run("--verbose state x").out, "KVTHUMBNAIL_STATE_NONE 1\n");
  EXPECT_EQ(box.Run("state x --verbose").out, "KVTHUMBNAIL_STATE_NONE 1\n");
}

// A usage error names what is wrong on one "kvthumb COMMAND: ..." line and
// exits 2, before any file is touched.
TEST(KVThumbArguments, UsageErrorsSayWhatIsWrong) {
  CToolSandbox box;
  const struct {
    const char* args;
    const char* error;
  } cases[] = {
      {"extract x.jpg --bogus", "kvthumb extract: unknown option --bogus\n"},
      {"extract x.jpg -s", "kvthumb extract: option -s needs a value\n"},
      {"extract x.jpg -f gif", "kvthumb extract: unknown format gif\n"},
      {"extract x.jpg --format-word 0x100000000", "kvthumb extract: bad format word 0x100000000\n"},
      {"extract", "kvthumb extract: missing URI\n"},
      {"extract a.jpg b.jpg", "kvthumb extract: more than one URI: b.jpg\n"},
      {"mediatype ''", "kvthumb mediatype: missing URI\n"},
      {"metadata --json a b", "kvthumb metadata: more than one URI: b\n"},
      {"get x --size huge", "kvthumb get: size must be small, normal or large\n"},
      {"get x --jobs 2", "kvthumb get: unknown option --jobs\n"},
      {"state --size", "kvthumb state: option --size needs a value\n"},
      {"state -- ", "kvthumb state: missing argument\n"},
      {"save a b c", "kvthumb save: too many arguments\n"},
      {"load x", "kvthumb load: -o OUT (or -o -) is required\n"},
      {"batch x --jobs 257", "kvthumb batch: jobs must be a number from 1 to 256\n"},
      {"batch x --jobs 4x", "kvthumb batch: jobs must be a number from 1 to 256\n"},
      {"batch -q x -v", "kvthumb batch: -q and -v exclude each other\n"},
      {"register --system now", "kvthumb register: too many arguments\n"},
      {"nosuchcommand", "kvthumb: unknown command 'nosuchcommand' (try kvthumb --help)\n"},
  };
  for (const auto& c : cases) {
    const SToolRun run = box.Run(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.args;
    EXPECT_EQ(run.out, c.error) << c.args;
  }
  EXPECT_FALSE(fs::exists(box.Dir() / "data")) << "no store was opened";
  // --help is answered whatever else the words hold.
  for (const char* args : {"get x --size huge --help", "batch -q -v -h x", "extract --help -s"}) {
    const SToolRun run = box.Run(args);
    EXPECT_EQ(run.exitCode, 0) << args;
    EXPECT_EQ(run.out.rfind("usage: kvthumb ", 0), 0u) << args << "\n" << run.out;
  }
}

// Arguments reach the command as typed, a value may start with "-", and of a
// repeated option the last value counts.
TEST(KVThumbArguments, ArgumentsAndValuesAreTakenAsTyped) {
  CToolSandbox box;
  EXPECT_EQ(box.Run("state '[a,b]' '{}'").out, "KVTHUMBNAIL_STATE_NONE 1\nKVTHUMBNAIL_STATE_NONE 1\n");
  fs::copy_file(KV_SOURCE_DIR "/samples/sample-photo.jpg", box.Dir() / "p.jpg");
  SToolRun run = box.Run("extract p.jpg -s 32 -f bmp -o -x.img -f png --size=small");
  EXPECT_EQ(run.exitCode, 2) << "extract has no --size: " << run.out;
  run = box.Run("extract p.jpg -s 32 -f bmp -o -x.img -f png");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  std::ifstream in(box.Dir() / "-x.img", std::ios::binary);
  char magic[4] = {};
  in.read(magic, sizeof magic);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG") << "the last -f counts";
}

}  // namespace
