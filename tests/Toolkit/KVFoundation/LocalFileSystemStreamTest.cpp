/*
 * Exercises the local file stream factory and the IStream it returns against real files in a
 * scratch folder that the fixture gives each test. Each test opens a path through OpenFile or the
 * factory directly. It then checks the results of Read, Write, Seek, SetSize, Stat, CopyTo and
 * Clone together with the state of the file on disk. One test forks so that an unprivileged child
 * makes the open, since a superuser would pass the permission check.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "StreamTestSupport.h"
#include "Toolkit/KVFoundation/KVFStreams.h"

namespace {

using namespace StreamTest;

// Read, write and create together; create also truncates an existing file, as
// CreateEmptiesAnExistingFile checks.
constexpr DWORD kReadWriteCreate = KVF_CREATESTREAM_READ | KVF_CREATESTREAM_WRITE | KVF_CREATESTREAM_CREATE;

// Releases any stream the pointer already holds before the factory writes into it, so one pointer
// can be reused across calls; the path goes through Wide to reach the wide-string factory.
HRESULT OpenFile(const std::filesystem::path& path, DWORD dwFlags, CComPtr<IStream>& pStream) {
  pStream.Release();
  return CreateLocalFileSystemStream(Wide(path).c_str(), dwFlags, &pStream);
}

// Joins the two 32-bit halves of a FILETIME into one count of 100-nanosecond ticks, with the high
// half in the upper 32 bits.
ULONGLONG FileTimeTicks(const FILETIME& ft) {
  return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

class LocalFileSystemStreamTest : public ::testing::Test {
 protected:
  CScratchFolder m_folder;
};

// Null or empty paths are invalid arguments, and so is a share flag given with no read or write
// access; a null out pointer is E_POINTER. None of these calls may leave a stream behind.
TEST_F(LocalFileSystemStreamTest, ArgumentErrors) {
  CComPtr<IStream> pStream;
  const std::wstring strPath = Wide(m_folder.WriteFile("a.bin", "abc"));
  EXPECT_EQ(CreateLocalFileSystemStream(nullptr, KVF_CREATESTREAM_READ, &pStream), E_INVALIDARG);
  EXPECT_EQ(CreateLocalFileSystemStream(L"", KVF_CREATESTREAM_READ, &pStream), E_INVALIDARG);
  EXPECT_EQ(CreateLocalFileSystemStream(strPath.c_str(), KVF_CREATESTREAM_SHARE_READ, &pStream), E_INVALIDARG);
  EXPECT_EQ(CreateLocalFileSystemStream(strPath.c_str(), KVF_CREATESTREAM_READ, nullptr), E_POINTER);
  EXPECT_EQ(pStream.Get(), nullptr);
}

// Without the create flag a missing file fails with E_FAIL and is not created; with it the same
// open succeeds and the file appears.
TEST_F(LocalFileSystemStreamTest, MissingFileNeedsCreate) {
  CComPtr<IStream> pStream;
  const auto path = m_folder.File("new.bin");
  EXPECT_EQ(OpenFile(path, KVF_CREATESTREAM_READ | KVF_CREATESTREAM_WRITE, pStream), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_EQ(OpenFile(path, kReadWriteCreate, pStream), S_OK);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(LocalFileSystemStreamTest, CreateEmptiesAnExistingFile) {
  const auto path = m_folder.WriteFile("old.bin", "old content");
  CComPtr<IStream> pStream;
  ASSERT_EQ(OpenFile(path, kReadWriteCreate, pStream), S_OK);
  EXPECT_EQ(Size(pStream), 0u);
}

TEST_F(LocalFileSystemStreamTest, WritesReadsAndSeeks) {
  CComPtr<IStream> pStream;
  ASSERT_EQ(OpenFile(m_folder.File("rw.bin"), kReadWriteCreate, pStream), S_OK);
  EXPECT_EQ(WriteText(pStream, "hello world"), S_OK);
  EXPECT_EQ(Size(pStream), 11u);
  ULONGLONG ullPosition = 0;
  // Seeking 5 back from the end of the 11-byte file lands on 6, the start of "world".
  ASSERT_EQ(SeekTo(pStream, -5, STREAM_SEEK_END, &ullPosition), S_OK);
  EXPECT_EQ(ullPosition, 6u);
  char buffer[16] = {};
  ULONG cbRead = 99;
  EXPECT_EQ(pStream->Read(buffer, 5, &cbRead), S_OK);
  EXPECT_EQ(std::string(buffer, cbRead), "world");
  // At the end a read returns S_FALSE with zero bytes; S_FALSE also marks a short read, as when 16
  // bytes are asked from position 2 and only 9 remain.
  EXPECT_EQ(pStream->Read(buffer, 5, &cbRead), S_FALSE);
  EXPECT_EQ(cbRead, 0u);
  ASSERT_EQ(SeekTo(pStream, 2, STREAM_SEEK_SET), S_OK);
  EXPECT_EQ(pStream->Read(buffer, 16, &cbRead), S_FALSE);
  EXPECT_EQ(std::string(buffer, cbRead), "llo world");

  // The rejected seeks and the reads and writes with null buffers must all leave the position at
  // 11, where the last read ended.
  EXPECT_EQ(SeekTo(pStream, -1, STREAM_SEEK_SET), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(SeekTo(pStream, 0, 7), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(pStream->Read(nullptr, 1, &cbRead), STG_E_INVALIDPOINTER);
  EXPECT_EQ(pStream->Write(nullptr, 1, nullptr), STG_E_INVALIDPOINTER);
  EXPECT_EQ(Position(pStream), 11u);
}

TEST_F(LocalFileSystemStreamTest, SetSizeKeepsThePosition) {
  CComPtr<IStream> pStream;
  ASSERT_EQ(OpenFile(m_folder.File("size.bin"), kReadWriteCreate, pStream), S_OK);
  ASSERT_EQ(WriteText(pStream, "0123456789"), S_OK);
  ASSERT_EQ(SeekTo(pStream, 3, STREAM_SEEK_SET), S_OK);
  // ULARGE_INTEGER{{low, high}}: growing to 100 bytes and then cutting to 5 both leave the
  // position at 3, so the rest read afterwards is bytes 3 and 4.
  ASSERT_EQ(pStream->SetSize(ULARGE_INTEGER{{100, 0}}), S_OK);
  EXPECT_EQ(Size(pStream), 100u);
  EXPECT_EQ(Position(pStream), 3u);
  ASSERT_EQ(pStream->SetSize(ULARGE_INTEGER{{5, 0}}), S_OK);
  EXPECT_EQ(ReadRest(pStream), "34");
  // A high half of 0x80000000 asks for 2^63 bytes, which the stream refuses with STG_E_MEDIUMFULL.
  EXPECT_EQ(pStream->SetSize(ULARGE_INTEGER{{0, 0x80000000}}), STG_E_MEDIUMFULL);
}

TEST_F(LocalFileSystemStreamTest, WritingAStreamOpenedForReadingIsDenied) {
  CComPtr<IStream> pStream;
  ASSERT_EQ(OpenFile(m_folder.WriteFile("r.bin", "abc"), KVF_CREATESTREAM_READ, pStream), S_OK);
  ULONG cbWritten = 9;
  // A read-only stream denies Write and sets the written count to 0, while SetSize answers
  // STG_E_INVALIDFUNCTION rather than access denied.
  EXPECT_EQ(pStream->Write("x", 1, &cbWritten), STG_E_ACCESSDENIED);
  EXPECT_EQ(cbWritten, 0u);
  EXPECT_EQ(pStream->SetSize(ULARGE_INTEGER{{1, 0}}), STG_E_INVALIDFUNCTION);
}

TEST_F(LocalFileSystemStreamTest, ReadOnlyFileOpenedForWritingIsDenied) {
  // The file is made read-only for everyone and the folder stays traversable, so only the file's
  // own mode can deny the write open.
  const auto path = m_folder.WriteFile("readonly.bin", "abc");
  ::chmod(path.c_str(), 0444);
  ::chmod(m_folder.Path().c_str(), 0755);
  // The superuser passes permission checks, so the open runs in a child that
  // has given up its privileges.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child reports through its exit status: 0 when the open is denied and no stream comes back,
  // 1 otherwise, and 2 when it runs as root and cannot switch ids.
  if (pid == 0) {
    // The group is changed before the user because once setuid gives up root, the process could no
    // longer change its group.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    IStream* pStream = nullptr;
    const HRESULT hr = CreateLocalFileSystemStream(Wide(path).c_str(), KVF_CREATESTREAM_WRITE, &pStream);
    ::_exit(hr == STG_E_ACCESSDENIED && !pStream ? 0 : 1);
  }
  int nStatus = 0;
  // The parent waits for that child and requires a normal exit before it reads the status.
  ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
  ASSERT_TRUE(WIFEXITED(nStatus));
  EXPECT_EQ(WEXITSTATUS(nStatus), 0) << "1: not access denied, 2: could not drop privileges";
}

// Directories, FIFOs and character devices are refused with STG_E_ACCESSDENIED in each access mode
// tried. A symbolic link is followed by default, but with the reparse-point flag the open fails
// with E_FAIL.
TEST_F(LocalFileSystemStreamTest, OnlyRegularFilesAreOpened) {
  const auto fifo = m_folder.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto link = m_folder.File("link");
  std::filesystem::create_symlink(m_folder.WriteFile("target.bin", "abc"), link);
  struct SCase {
    std::filesystem::path path;
    DWORD dwFlags;
    HRESULT hr;
  };
  const SCase cases[] = {
      {m_folder.Path(), KVF_CREATESTREAM_READ, STG_E_ACCESSDENIED},
      {m_folder.Path(), KVF_CREATESTREAM_WRITE, STG_E_ACCESSDENIED},
      {fifo, KVF_CREATESTREAM_READ, STG_E_ACCESSDENIED},  // no writer: must not wait for one
      {fifo, KVF_CREATESTREAM_WRITE, STG_E_ACCESSDENIED},  // no reader
      {fifo, kReadWriteCreate, STG_E_ACCESSDENIED},
      {"/dev/null", KVF_CREATESTREAM_READ, STG_E_ACCESSDENIED},
      {"/dev/null", KVF_CREATESTREAM_WRITE, STG_E_ACCESSDENIED},
      {link, KVF_CREATESTREAM_READ, S_OK},
      {link, KVF_CREATESTREAM_READ | KVF_CREATESTREAM_OPEN_REPARSE_POINT, E_FAIL},
  };
  for (const SCase& c : cases) {
    CComPtr<IStream> pStream;
    EXPECT_EQ(OpenFile(c.path, c.dwFlags, pStream), c.hr) << c.path << " with " << c.dwFlags;
    // A stream must come back exactly when the open succeeds.
    EXPECT_EQ(pStream.Get() != nullptr, c.hr == S_OK);
  }
}

TEST_F(LocalFileSystemStreamTest, StatReportsNameModeSizeAndTimes) {
  const auto path = m_folder.WriteFile("stat.bin", "0123456789");
  // 10^9 s is 10^16 ticks of 100 ns, and 500 ns is 5 ticks; likewise 123456700 ns is 1234567
  // ticks, which the FILETIME checks below add to the 1970 offset.
  const timespec times[2] = {{1000000000, 500}, {1100000000, 123456700}};  // access, modification
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  CComPtr<IStream> pStream;
  ASSERT_EQ(OpenFile(path, KVF_CREATESTREAM_DEFAULT_READABLE, pStream), S_OK);

  STATSTG stat{};
  ASSERT_EQ(pStream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  ASSERT_NE(stat.pwcsName, nullptr);
  EXPECT_EQ(std::wstring(stat.pwcsName), Wide(path));
  CoTaskMemFree(stat.pwcsName);
  EXPECT_EQ(stat.type, STGTY_STREAM);
  EXPECT_EQ(stat.cbSize.QuadPart, 10u);
  // The default readable flags report as read access that denies writers to others.
  EXPECT_EQ(stat.grfMode, STGM_READ | STGM_SHARE_DENY_WRITE);
  constexpr ULONGLONG kTicks1970 = 116444736000000000ull;
  EXPECT_EQ(FileTimeTicks(stat.atime), kTicks1970 + 10000000000000000ull + 5);
  EXPECT_EQ(FileTimeTicks(stat.mtime), kTicks1970 + 11000000000000000ull + 1234567);
  // Creation (or, without a birth time, the last change): just now.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // The current time in whole seconds, converted to ticks; the tolerance of 600e7 ticks is 600
  // seconds.
  const ULONGLONG ullNow = kTicks1970 + std::chrono::duration_cast<std::chrono::seconds>(now).count() * 10000000ull;
  EXPECT_NEAR(static_cast<double>(FileTimeTicks(stat.ctime)), static_cast<double>(ullNow), 600e7);

  // A non-null name before the call shows that STATFLAG_NONAME clears the field rather than
  // leaving it alone.
  stat.pwcsName = reinterpret_cast<LPOLESTR>(1);
  ASSERT_EQ(pStream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.pwcsName, nullptr);
  EXPECT_EQ(stat.cbSize.QuadPart, 10u);
  EXPECT_EQ(pStream->Stat(nullptr, 0), STG_E_INVALIDPOINTER);
}

// Share flags map to STGM deny modes: with none given the mode is exclusive, write sharing alone
// denies read, both together deny nothing, and the create flag adds STGM_CREATE.
TEST_F(LocalFileSystemStreamTest, StatModeFollowsTheOpenFlags) {
  const auto path = m_folder.WriteFile("mode.bin", "x");
  const struct {
    DWORD dwFlags;
    DWORD dwMode;
  } cases[] = {
      {KVF_CREATESTREAM_READ, STGM_READ | STGM_SHARE_EXCLUSIVE},
      {KVF_CREATESTREAM_WRITE | KVF_CREATESTREAM_SHARE_WRITE, STGM_WRITE | STGM_SHARE_DENY_READ},
      {KVF_CREATESTREAM_READ | KVF_CREATESTREAM_SHARE_READ | KVF_CREATESTREAM_SHARE_WRITE,
       STGM_READ | STGM_SHARE_DENY_NONE},
      {kReadWriteCreate, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE},
  };
  for (const auto& c : cases) {
    CComPtr<IStream> pStream;
    ASSERT_EQ(OpenFile(path, c.dwFlags, pStream), S_OK);
    STATSTG stat{};
    ASSERT_EQ(pStream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.grfMode, c.dwMode) << c.dwFlags;
  }
}

TEST_F(LocalFileSystemStreamTest, RelativePathIsStoredAbsolute) {
  m_folder.WriteFile("relative.bin", "abc");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(m_folder.Path());
  CComPtr<IStream> pStream;
  const HRESULT hr = CreateLocalFileSystemStream(L"relative.bin", KVF_CREATESTREAM_READ, &pStream);
  // The working directory is restored before any assertion can return early; the stream must still
  // report the absolute path formed when it was opened.
  std::filesystem::current_path(cwd);
  ASSERT_EQ(hr, S_OK);
  STATSTG stat{};
  ASSERT_EQ(pStream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(std::wstring(stat.pwcsName), Wide(m_folder.File("relative.bin")));
  CoTaskMemFree(stat.pwcsName);
}

TEST_F(LocalFileSystemStreamTest, NonAsciiNamesRoundTrip) {
  // The same name is written on disk as UTF-8 bytes and passed to the factory as wide characters;
  // it must open the file and come back unchanged from Stat.
  const auto path = m_folder.WriteFile("f\xC3\xBCr \xE2\x82\xAC.bin", "abc");
  const std::wstring strWide = Wide(m_folder.Path()) + L"/f\u00FCr \u20AC.bin";
  CComPtr<IStream> pStream;
  ASSERT_EQ(CreateLocalFileSystemStream(strWide.c_str(), KVF_CREATESTREAM_READ, &pStream), S_OK);
  EXPECT_EQ(ReadRest(pStream), "abc");
  STATSTG stat{};
  ASSERT_EQ(pStream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(std::wstring(stat.pwcsName), strWide);
  CoTaskMemFree(stat.pwcsName);
}

TEST_F(LocalFileSystemStreamTest, CopyToCopiesUpToTheCount) {
  std::string strData(40000, '\0');
  for (size_t i = 0; i < strData.size(); ++i) strData[i] = static_cast<char>(i * 13);
  CComPtr<IStream> pStream;
  ASSERT_EQ(OpenFile(m_folder.WriteFile("copy.bin", strData), KVF_CREATESTREAM_READ, pStream), S_OK);
  CComPtr<IStream> pTarget;
  ASSERT_EQ(KVFCreateMemoryStream(nullptr, 0, &pTarget), S_OK);
  ULARGE_INTEGER cbRead{}, cbWritten{};
  // Of 40000 bytes the first copy takes 35000. The second asks for 2^32 and gets only the 5000
  // left. The third, with a count of zero, copies nothing and accepts a null written count.
  ASSERT_EQ(pStream->CopyTo(pTarget, ULARGE_INTEGER{{35000, 0}}, &cbRead, &cbWritten), S_OK);
  EXPECT_EQ(cbRead.QuadPart, 35000u);
  EXPECT_EQ(cbWritten.QuadPart, 35000u);
  ASSERT_EQ(pStream->CopyTo(pTarget, ULARGE_INTEGER{{0, 1}}, &cbRead, &cbWritten), S_OK);
  EXPECT_EQ(cbRead.QuadPart, 5000u) << "the copy stops at the end of the file";
  ASSERT_EQ(pStream->CopyTo(pTarget, ULARGE_INTEGER{}, &cbRead, nullptr), S_OK);
  EXPECT_EQ(cbRead.QuadPart, 0u);
  ASSERT_EQ(SeekTo(pTarget, 0, STREAM_SEEK_SET), S_OK);
  EXPECT_EQ(ReadRest(pTarget), strData);
  // A null target is E_POINTER.
  EXPECT_EQ(pStream->CopyTo(nullptr, ULARGE_INTEGER{{1, 0}}, nullptr, nullptr), E_POINTER);
}

TEST_F(LocalFileSystemStreamTest, CopyToATargetThatTakesNothingIsMediumFull) {
  std::string strData(20000, 'x');
  CComPtr<IStream> pSource;
  ASSERT_EQ(OpenFile(m_folder.WriteFile("src.bin", strData), KVF_CREATESTREAM_READ, pSource), S_OK);
  CComPtr<IStream> pTarget;
  // The target is opened read-only, so it accepts no bytes. The copy is expected to stop after a
  // single 16384-byte read, with nothing written, and to report STG_E_MEDIUMFULL; a memory source
  // gives the same result.
  ASSERT_EQ(OpenFile(m_folder.WriteFile("dst.bin", ""), KVF_CREATESTREAM_READ, pTarget), S_OK);
  ULARGE_INTEGER cbRead{}, cbWritten{};
  EXPECT_EQ(pSource->CopyTo(pTarget, ULARGE_INTEGER{{20000, 0}}, &cbRead, &cbWritten), STG_E_MEDIUMFULL);
  EXPECT_EQ(cbRead.QuadPart, 16384u);
  EXPECT_EQ(cbWritten.QuadPart, 0u);
  // The same from a memory stream.
  CComPtr<IStream> pMemory;
  ASSERT_EQ(KVFCreateMemoryStream(strData.data(), strData.size(), &pMemory), S_OK);
  EXPECT_EQ(pMemory->CopyTo(pTarget, ULARGE_INTEGER{{20000, 0}}, nullptr, nullptr), STG_E_MEDIUMFULL);
}

TEST_F(LocalFileSystemStreamTest, CloneOfACreatedStreamKeepsTheFileAndThePosition) {
  const auto path = m_folder.File("clone.bin");
  CComPtr<IStream> pStream;
  // Read sharing lets the clone open the file a second time.
  ASSERT_EQ(OpenFile(path, kReadWriteCreate | KVF_CREATESTREAM_SHARE_READ, pStream), S_OK);
  ASSERT_EQ(WriteText(pStream, "0123456789"), S_OK);
  ASSERT_EQ(SeekTo(pStream, 3, STREAM_SEEK_SET), S_OK);
  CComPtr<IStream> pClone;
  // The clone keeps the 10 bytes on disk even though the original was created with truncation, and
  // it starts at the original's position, 3.
  ASSERT_EQ(pStream->Clone(&pClone), S_OK);
  EXPECT_EQ(std::filesystem::file_size(path), 10u) << "cloning must not empty the file";
  EXPECT_EQ(Position(pClone), 3u);
  EXPECT_EQ(ReadRest(pClone), "3456789");
  EXPECT_EQ(Position(pStream), 3u) << "the clone has its own position";
  EXPECT_EQ(pStream->Clone(nullptr), E_POINTER);
}

TEST_F(LocalFileSystemStreamTest, DeleteOnCloseRemovesTheNameButKeepsTheData) {
  const auto path = m_folder.File("temp.bin");
  CComPtr<IStream> pStream;
  ASSERT_EQ(OpenFile(path, kReadWriteCreate | KVF_CREATESTREAM_DELETE_ON_CLOSE | KVF_CREATESTREAM_TEMPORARY |
                               KVF_CREATESTREAM_SEQUENTIAL | KVF_CREATESTREAM_WRITE_THROUGH,
                     pStream),
            S_OK);
  // With delete-on-close the name is gone right after the open, yet the stream still writes and
  // reads its data; Clone then fails with E_FAIL.
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_EQ(WriteText(pStream, "scratch"), S_OK);
  ASSERT_EQ(SeekTo(pStream, 0, STREAM_SEEK_SET), S_OK);
  EXPECT_EQ(ReadRest(pStream), "scratch");
  CComPtr<IStream> pClone;
  EXPECT_EQ(pStream->Clone(&pClone), E_FAIL);
}

TEST_F(LocalFileSystemStreamTest, FixedAnswersOfTheOtherOperations) {
  CComPtr<IStream> pStream;
  ASSERT_EQ(OpenFile(m_folder.WriteFile("fixed.bin", "x"), KVF_CREATESTREAM_READ, pStream), S_OK);
  const ULARGE_INTEGER zero{};
  // Commit and Revert are not implemented, region locks are invalid functions, and the stream
  // still offers IMarshal.
  EXPECT_EQ(pStream->Commit(0), E_NOTIMPL);
  EXPECT_EQ(pStream->Revert(), E_NOTIMPL);
  EXPECT_EQ(pStream->LockRegion(zero, zero, 0), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(pStream->UnlockRegion(zero, zero, 0), STG_E_INVALIDFUNCTION);
  CComPtr<IMarshal> pMarshal;
  EXPECT_EQ(pStream.QueryInterface(&pMarshal), S_OK);
}

}  // namespace
