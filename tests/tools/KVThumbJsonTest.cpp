// --json: every command that reports on files writes one JSON object per
// file per line, which a JSON parser reads with the keys scripts rely on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "KVThumbRun.h"

namespace fs = std::filesystem;

namespace {

// Python's json module reads each line of file and checks that each object
// has the keys (and "uri" first); "summary" lines only the summary. The
// exit status says whether all was well; the lines read are printed.
int CheckJsonLines(const fs::path& file, const std::string& keys, int nLines) {
  const std::string script =
      "import json,sys\n"
      "lines=open(sys.argv[1],encoding='utf-8',errors='surrogateescape').read().splitlines()\n"
      "keys=sys.argv[2].split(',')\n"
      "assert len(lines)==int(sys.argv[3]),lines\n"
      "for line in lines:\n"
      "  o=json.loads(line)\n"
      "  if 'summary' in o: assert set(o['summary'])=={'made','cached','failed'},o; continue\n"
      "  assert list(o)[0]=='uri' and all(k in o for k in keys),o\n"
      "  print(o)\n";
  std::ofstream(file.parent_path() / "check.py") << script;
  const std::string command = "python3 '" + (file.parent_path() / "check.py").string() + "' '" + file.string() +
                              "' '" + keys + "' " + std::to_string(nLines);
  return std::system(command.c_str());
}

TEST(KVThumbJson, EveryCommandWritesJsonLines) {
  if (std::system("python3 -c 'import json' 2>/dev/null") != 0) GTEST_SKIP() << "no python3 to read JSON with";
  CToolSandbox box;
  fs::create_directories(box.Dir() / "media");
  fs::copy_file(KV_SOURCE_DIR "/samples/sample-photo.jpg", box.Dir() / "media" / "photo.jpg");
  // A name that is no UTF-8, with a quote and a backslash in it.
  fs::copy_file(KV_SOURCE_DIR "/samples/sample-photo.jpg", box.Dir() / "media" / "l\xe9\"\\.jpg");
  std::ofstream(box.Dir() / "media" / "notes.txt") << "not a picture";
  const struct {
    std::string args;
    std::string keys;
    int nLines;
    int nExit;
  } cases[] = {
      {"batch --json media missing", "path,state,code,reason,time", 5, 1},
      {"batch --json media", "path,state,code,reason,time", 4, 1},  // cached now, the text failed before
      {"get --json media/photo.jpg media/notes.txt", "path,code,reason,time", 2, 1},
      {"state --json media/photo.jpg nowhere.jpg", "state,value,code,reason,time", 2, 0},
      {"extract --json media/photo.jpg -o out.jpg", "path,source,code,reason,time", 1, 0},
      {"extract --json media/notes.txt", "path,source,code,reason,time", 1, 1},
      {"mediatype --json media/photo.jpg", "mediatype", 1, 0},
      {"metadata --json media/photo.jpg", "general,streams,code,reason", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // stdout alone into the file; the harness's own redirection then only
    // applies to "exit".
    const SToolRun run = box.Run(c.args + " > out.jsonl 2> err.txt; exit $?");
    EXPECT_EQ(run.exitCode, c.nExit) << run.out;
    EXPECT_EQ(CheckJsonLines(box.Dir() / "out.jsonl", c.keys, c.nLines), 0);
  }
}

}  // namespace
