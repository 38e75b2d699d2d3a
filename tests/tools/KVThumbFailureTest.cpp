// A failed kvthumb command says why in words a user can act on, next to the
// component's result code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "KVThumbRun.h"

namespace {

namespace fs = std::filesystem;

const std::string kPhoto = KV_SOURCE_DIR "/samples/sample-photo.jpg";

// Sets a folder's immutable attribute for the life of the object: nothing,
// not even the superuser, can make files in it. Ok() is false where the file
// system or the process cannot set it.
class CImmutableFolder {
 public:
  // The folder is opened read-only as a directory only to get a descriptor for the flag ioctls. If
  // open fails, m_fd is negative and the flag is never tried.
  explicit CImmutableFolder(const fs::path& folder) : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
    m_bSet = m_fd >= 0 && SetFlag(true);
  }
  // The flag is cleared only if this object set it, and before the descriptor closes. Without
  // that, the sandbox could not remove the folder.
  ~CImmutableFolder() {
    if (m_bSet) SetFlag(false);
    if (m_fd >= 0) ::close(m_fd);
  }
  bool Ok() const { return m_bSet; }

 private:
  // The current flags are read first so that only the immutable bit changes and other attributes
  // stay. Setting it needs CAP_LINUX_IMMUTABLE, and any ioctl failure returns false.
  bool SetFlag(bool bOn) {
    int flags = 0;
    if (::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags = bOn ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    return ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  int m_fd;
  bool m_bSet = false;
};

// PATH is split on ':', and empty entries are skipped. An unset PATH counts as empty, so the
// answer is false.
bool OnPath(const std::string& program) {
  // The result is true as soon as one folder holds an executable of that name.
  std::istringstream folders(::getenv("PATH") ? ::getenv("PATH") : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && ::access((fs::path(folder) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

TEST(KVThumbFailure, ExtractSaysWhatIsWrongWithTheSource) {
  CToolSandbox box;
  fs::create_directory(box.Dir() / "folder");
  // Mode 0600. Opening the FIFO for reading would wait for a writer, which is why commands must
  // refuse it first.
  ASSERT_EQ(::mkfifo((box.Dir() / "fifo").c_str(), 0600), 0);
  std::ofstream(box.Dir() / "notes.txt") << "not a picture";
  struct Case {
    std::string source;
    std::string message;  // the whole line after "kvthumb: extracting a thumbnail of SOURCE failed: "
  } cases[] = {
      {"/nonexistent/photo.jpg", "0x80004005 Unspecified error; no such file"},
      {"file:///nonexistent/a%20photo.jpg", "0x80004005 Unspecified error; no such file"},
      // Refused before the component opens them: a FIFO would block.
      {"folder", "not a regular file"},
      {"fifo", "not a regular file"},
      {"notes.txt", "0x80004005 Unspecified error; no extractor for this media type (unknown)"},
      // Not a local file: not examined.
      {"http://example.invalid/photo.jpg", "0x80004005 Unspecified error"},
  };
  for (const Case& c : cases) {
    SToolRun run = box.Run("extract '" + c.source + "' -o x");
    // Every source failure exits 1, and the whole stdout line is compared.
    EXPECT_EQ(run.exitCode, 1) << c.source;
    EXPECT_EQ(run.out, "kvthumb: extracting a thumbnail of " + c.source + " failed: " + c.message + "\n");
  }
  // No case may write the output file.
  EXPECT_FALSE(fs::exists(box.Dir() / "x"));
  // Every command that would open the FIFO refuses it rather than block.
  for (const char* args : {"get fifo", "mediatype fifo", "metadata fifo", "save notes.txt fifo"}) {
    SToolRun run = box.Run(args);
    EXPECT_EQ(run.exitCode, 1) << args;
    // The message must end the line with the refusal words.
    EXPECT_NE(run.out.find(" failed: not a regular file\n"), std::string::npos) << args << "\n" << run.out;
  }
}

TEST(KVThumbFailure, AnUnreadableSourceIsPermissionDenied) {
  CToolSandbox box;
  const fs::path photo = box.Dir() / "locked.jpg";
  fs::copy_file(kPhoto, photo);
  fs::permissions(photo, fs::perms::none);
  // The superuser reads anything unless it gives up its right to.
  const std::string prefix =
      ::geteuid() == 0 ? "setpriv --inh-caps=-all --bounding-set=-dac_override,-dac_read_search" : "";
  // The prefix is computed first, but a superuser without setpriv skips before any run.
  if (::geteuid() == 0 && !OnPath("setpriv")) GTEST_SKIP() << "no setpriv to drop the superuser's rights";
  // The prefix goes before kvthumb. For the superuser it drops the capabilities that bypass
  // permission bits, so the mode "none" applies.
  SToolRun run = box.Run("extract locked.jpg -o x", prefix);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("; permission denied\n"), std::string::npos) << run.out;
}

TEST(KVThumbFailure, AStoreFolderThatTakesNoFilesIsNamed) {
  CToolSandbox box;
  const fs::path photo = box.Dir() / "photo.jpg";
  fs::copy_file(kPhoto, photo);
  // The store's large folder is made in advance under the sandbox's data folder, so the ioctl has
  // a folder to lock.
  const fs::path large = box.Dir() / "data" / "Tarn" / ".thumbnails" / "large";
  fs::create_directories(large);
  CImmutableFolder locked(large);
  if (!locked.Ok()) GTEST_SKIP() << "the file system cannot make a folder immutable";
  // A store that takes no files is the setup's failure, not the file's.
  SToolRun run = box.Run("get '" + photo.string() + "'");
  // Exit 3 marks a failed setup, apart from exit 1 for a file.
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.out.find("; permission denied on the store folder\n"), std::string::npos) << run.out;
  run = box.Run("batch '" + photo.string() + "'");
  EXPECT_EQ(run.exitCode, 3);
  // batch reports the same cause in its summary, with a count of one.
  EXPECT_NE(run.out.find("failed 1: 1 permission denied on the store folder\n"), std::string::npos) << run.out;
}

TEST(KVThumbFailure, BatchNamesEveryFailedFile) {
  CToolSandbox box;
  const fs::path media = box.Dir() / "media";
  fs::create_directories(media);
  fs::copy_file(kPhoto, media / "photo.jpg");
  std::ofstream(media / "notes.txt") << "not a picture";
  const std::string notes = (media / "notes.txt").string();
  const std::string photo = (media / "photo.jpg").string();
  const std::string reason = ": 0x80004005 Unspecified error; no extractor for this media type (unknown)\n";

  // "missing" names no path; batch words that as "no such file or folder", not as extract's "no
  // such file".
  SToolRun run = box.Run("batch media missing");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("batch: failed " + notes + reason), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("batch: failed missing: no such file or folder\n"), std::string::npos) << run.out;

  // With --failed, failures go to the file as path, tab and reason; -q leaves stdout free of
  // "batch: " lines.
  run = box.Run("batch media missing --failed failed.txt -q");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out.find("batch: "), std::string::npos) << "-q shows no progress and no list: " << run.out;
  std::ifstream list(box.Dir() / "failed.txt");
  std::stringstream text;
  text << list.rdbuf();
  EXPECT_NE(text.str().find(notes + "\t"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("missing\tno such file or folder\n"), std::string::npos) << text.str();

  // This third run finds the photo cached by the earlier runs, and the text file is reported as
  // having failed before, not tried again.
  run = box.Run("batch -v media");
  EXPECT_NE(run.out.find("cached " + photo + "\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("failed " + notes + ": failed before"), std::string::npos) << run.out;
  // -q and -v together are a usage error, exit 2.
  EXPECT_EQ(box.Run("batch -q -v media").exitCode, 2);
  // A failure list that cannot be written is a setup failure, exit 3.
  EXPECT_EQ(box.Run("batch media --failed " + (box.Dir() / "no" / "such" / "folder").string()).exitCode, 3);
}

TEST(KVThumbFailure, BatchCountsFailuresByKind) {
  CToolSandbox box;
  fs::create_directories(box.Dir() / "media");
  fs::copy_file(kPhoto, box.Dir() / "media" / "photo.jpg");
  std::ofstream(box.Dir() / "media" / "a.txt") << "not a picture";
  std::ofstream(box.Dir() / "media" / "b.txt") << "not one either";
  // Media holds one photo and two texts, and "missing" adds a third failure, so the expected count
  // is made 1, failed 3.
  SToolRun run = box.Run("batch media missing --jobs 2");
  EXPECT_EQ(run.exitCode, 1);
  // The summary groups failures by kind: both texts count as one kind, and the missing path counts
  // under "no such file".
  EXPECT_NE(run.out.find("made 1, already cached 0, failed 3: 2 no extractor for this media type, 1 no such file\n"),
            std::string::npos)
      << run.out;
  // An indented detail line counts failures that share the whole reason, here the two text files.
  EXPECT_NE(run.out.find("  failed 2: 0x80004005 Unspecified error; no extractor for this media type (unknown)\n"),
            std::string::npos)
      << run.out;
}

}  // namespace
