// kvthumb writes its picture into what -o names: files are replaced whole,
// links are written through, FIFOs and character devices are written in
// place, anything else is refused. Device nodes are made in the sandbox.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <functional>
#include <thread>

#include "KVThumbRun.h"

namespace {

namespace fs = std::filesystem;

const std::string kPhoto = KV_SOURCE_DIR "/samples/sample-photo.jpg";
// Each test appends the -o target; the photo path is quoted for the shell.
const std::string kExtract = "extract '" + kPhoto + "' -s 32 -f png -o ";

// Gives an empty string when the file cannot be opened, so IsPng is then false.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// rfind with position 0 only tests whether bytes starts with the PNG signature.
bool IsPng(const std::string& bytes) { return bytes.rfind("\x89PNG", 0) == 0; }

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t CurrentUmask() {
  // The umask can only be read by setting it, so it is set to 0 and the old mask is put back at
  // once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

struct OutputCase {
  const char* name;
  // make runs before the tool and check after it, both on the case's w folder.
  std::function<void(const fs::path&)> make;  // makes "out" (and what it needs) in the folder
  int exitCode;
  // Compared with the whole output only when exitCode is not 0.
  std::string message;                         // printed on failure
  std::function<void(const fs::path&)> check;  // looks at the folder afterwards
};

TEST(KVThumbOutput, WritesIntoWhatOutNames) {
  // Gives a check that expects a PNG at name, taken relative to the folder it is passed.
  const auto pngAt = [](const char* name) {
    return [name](const fs::path& dir) { EXPECT_TRUE(IsPng(ReadAll(dir / name))) << name; };
  };
  const OutputCase cases[] = {
      {"a new file", [](const fs::path&) {}, 0, "",
       [](const fs::path& dir) {
         EXPECT_TRUE(IsPng(ReadAll(dir / "out")));
         // A new file gets 0644 less the umask: with umask 022 that is 0644, with 077 it is 0600.
         EXPECT_EQ(fs::status(dir / "out").permissions(), fs::perms(0644 & ~CurrentUmask()));
       }},
      {"an existing file keeps its mode",
       [](const fs::path& dir) {
         std::ofstream(dir / "out") << "old";
         fs::permissions(dir / "out", fs::perms(0600));
       },
       0, "",
       [](const fs::path& dir) {
         EXPECT_TRUE(IsPng(ReadAll(dir / "out")));
         // Replacing the file whole must still carry over the 0600 it had.
         EXPECT_EQ(fs::status(dir / "out").permissions(), fs::perms(0600));
       }},
      {"a link to a file",
       [](const fs::path& dir) {
         std::ofstream(dir / "target") << "old";
         // The link target is relative, so it resolves to target beside out.
         fs::create_symlink("target", dir / "out");
       },
       0, "",
       [&](const fs::path& dir) {
         EXPECT_TRUE(fs::is_symlink(dir / "out"));
         pngAt("target")(dir);
       }},
      {"a dangling chain of links creates its end",
       [](const fs::path& dir) {
         fs::create_directory(dir / "sub");
         fs::create_symlink("sub/middle", dir / "out");
         // The chain is out to sub/middle to end; middle's target is relative to sub, so it
         // resolves to sub/end, which does not exist until the tool follows both links and creates
         // it.
         fs::create_symlink("end", dir / "sub" / "middle");
       },
       0, "",
       [&](const fs::path& dir) {
         EXPECT_TRUE(fs::is_symlink(dir / "out"));
         EXPECT_TRUE(fs::is_symlink(dir / "sub" / "middle"));
         pngAt("sub/end")(dir);
       }},
      {"a null device",
       [](const fs::path& dir) { ASSERT_EQ(::mknod((dir / "out").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); }, 0, "",
       [](const fs::path& dir) { EXPECT_TRUE(fs::is_character_file(dir / "out")); }},
      {"a full device",
       [](const fs::path& dir) { ASSERT_EQ(::mknod((dir / "out").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0); }, 1,
       "kvthumb extract: cannot write w/out: No space left on device\n",
       [](const fs::path& dir) { EXPECT_TRUE(fs::is_character_file(dir / "out")); }},
      {"a directory", [](const fs::path& dir) { fs::create_directory(dir / "out"); }, 1,
       "kvthumb extract: w/out is a directory\n", [](const fs::path& dir) { EXPECT_TRUE(fs::is_empty(dir / "out")); }},
      {"a link to a directory",
       [](const fs::path& dir) {
         fs::create_directory(dir / "folder");
         fs::create_directory_symlink("folder", dir / "out");
       },
       1, "kvthumb extract: w/out is a directory\n",
       [](const fs::path& dir) { EXPECT_TRUE(fs::is_empty(dir / "folder")); }},
      {"a socket",
       [](const fs::path& dir) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (dir / "out").c_str());
         // bind leaves the socket file on disk; closing the descriptor keeps it, which is all the
         // case needs.
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       1, "kvthumb extract: w/out is a socket\n", [](const fs::path& dir) { EXPECT_TRUE(fs::is_socket(dir / "out")); }},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own sandbox, so no case sees another's files.
    CToolSandbox box;
    const fs::path dir = box.Dir() / "w";
    fs::create_directory(dir);
    c.make(dir);
    // Taken before the run so that a failed write can be shown to leave no new name, such as a
    // temporary file.
    const std::vector<std::string> before = Names(dir);
    SToolRun run = box.Run(kExtract + "w/out");
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    // On success the tool prints Original, the source of the picture; on failure the message names
    // the path as given on the command line.
    EXPECT_EQ(run.out, c.exitCode == 0 ? "Original\n" : c.message);
    c.check(dir);
    if (c.exitCode != 0) {
      EXPECT_EQ(Names(dir), before) << "a failed write leaves nothing behind";
    }
  }
}

TEST(KVThumbOutput, AFifoGetsThePictureAsAFileWould) {
  CToolSandbox box;
  // file.png is made first so the bytes read from the FIFO have something to be compared with.
  ASSERT_EQ(box.Run(kExtract + "file.png").exitCode, 0);
  ASSERT_EQ(::mkfifo((box.Dir() / "fifo").c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing blocks until a reader opens it, so the reader must run in its own
  // thread before the tool starts.
  std::thread reader([&] { received = ReadAll(box.Dir() / "fifo"); });
  SToolRun run = box.Run(kExtract + "fifo");
  // Joined before received is read, so the whole picture has arrived.
  reader.join();
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(received, ReadAll(box.Dir() / "file.png"));
  // The FIFO must be written in place, not replaced by a regular file.
  EXPECT_EQ(fs::status(box.Dir() / "fifo").type(), fs::file_type::fifo);
}

TEST(KVThumbOutput, StandardOutputGetsThePictureAndTheSourceGoesToStandardError) {
  CToolSandbox box;
  SToolRun run = box.Run(kExtract + "-");
  EXPECT_EQ(run.exitCode, 0);
  // out holds standard output and standard error together, so the PNG bytes come first.
  EXPECT_TRUE(IsPng(run.out));
  // 9 is the length of "Original\n", the source line that must end the text.
  EXPECT_EQ(run.out.substr(run.out.size() - 9), "Original\n");
}

TEST(KVThumbOutput, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  CToolSandbox box;
  fs::create_directory(box.Dir() / "w");
  std::ofstream(box.Dir() / "w" / "out") << "old picture";
  // No file may grow, so the first write fails with EFBIG.
  SToolRun run = box.Run(kExtract + "w/out", "trap '' XFSZ; ulimit -f 0;");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("kvthumb extract: cannot write w/out: File too large"), std::string::npos) << run.out;
  EXPECT_EQ(ReadAll(box.Dir() / "w" / "out"), "old picture");
  // Only out remains: no temporary file was left behind.
  EXPECT_EQ(Names(box.Dir() / "w"), std::vector<std::string>{"out"});
}

TEST(KVThumbOutput, LoadWritesThroughALinkToo) {
  CToolSandbox box;
  const std::string photo = (box.Dir() / "photo.jpg").string();
  fs::copy_file(kPhoto, photo);
  // get caches the photo's thumbnail first, which load then writes out.
  ASSERT_EQ(box.Run("get '" + photo + "'").exitCode, 0);
  fs::create_symlink("loaded.jpg", box.Dir() / "link");
  SToolRun run = box.Run("load '" + photo + "' -o link");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(fs::is_symlink(box.Dir() / "link"));
  // FF D8 is the JPEG start marker, so the bytes reached the link's target.
  EXPECT_EQ(ReadAll(box.Dir() / "loaded.jpg").substr(0, 2), "\xFF\xD8");
  // A directory as -o is refused for load as it is for extract.
  EXPECT_NE(box.Run("load '" + photo + "' -o .").out.find("kvthumb load: . is a directory"), std::string::npos);
}

}  // namespace
