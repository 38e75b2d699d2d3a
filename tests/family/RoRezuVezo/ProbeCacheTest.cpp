// What the metadata library reads how often: one request (the media type,
// then the cover art, each through its own stream as the component does)
// opens a file with libavformat once; a changed file is read again; requests
// from several threads get their own file's answers.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Helper/KVPCMetadataHelper.h"
#include "Helper/RoRezuVezoHandlerReleaser2.h"
#include "Toolkit/KVFoundation/KVFStreams.h"
#include "Toolkit/KVFoundation/MetaDataContainerImpl.h"
#include "Toolkit/KVFoundation/StringReceiver.h"
#include "family/RoRezuVezo/MediaReader.h"
#include "family/RoRezuVezo/RoRezuVezoKeys.h"

using namespace RoRezuVezo;
namespace fs = std::filesystem;

namespace {

fs::path Fixture(const std::string& name) {
  return fs::weakly_canonical(fs::path(KV_BIN_DIR) / ".." / "fixtures" / "RoRezuVezo" / name);
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A time long past, to the nanosecond: files carrying it are not being
// written at the moment.
constexpr timespec kPast{1600000000, 123456789};

void SetModified(const fs::path& path, timespec time) {
  const timespec times[2] = {time, time};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// libavformat openings in this process, as the media module counts them.
unsigned long ProbeCount() {
  static const auto pfnCount = [] {
    void* hModule = dlopen((fs::path(KV_BIN_DIR) / kMediaModuleFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    return hModule ? reinterpret_cast<unsigned long (*)()>(dlsym(hModule, kMediaProbeCount)) : nullptr;
  }();
  return pfnCount ? pfnCount() : 0;
}

// What one request learns of a file.
struct SAnswer {
  std::wstring strMediaType;  // the textual media type of the detection
  std::wstring strContainer;  // the container format of the full read
  std::wstring strMimeType;
  LONG lFrontCovers = 0;
  bool operator==(const SAnswer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SAnswer& a) {
  const auto narrow = [](const std::wstring& s) { return std::string(s.begin(), s.end()); };
  return out << narrow(a.strMediaType) << " " << narrow(a.strContainer) << " " << narrow(a.strMimeType) << " "
             << a.lFrontCovers;
}

std::wstring StringOf(IPropertyContainer* pGeneral, const wchar_t* pszKey) {
  CStringReceiver receiver;
  pGeneral->GetString(pszKey, &receiver);
  return receiver.GetValue();
}

// A request as the component makes it: the media type, then all metadata
// (for the cover art) through a stream of its own.
SAnswer Request(const fs::path& path) {
  SAnswer answer;
  MetaData::CreateMediaTypeFromUri(path.wstring().c_str(), answer.strMediaType);
  CRoRezuVezoHandlerReleaser2 handler;
  CComPtr<IMetaDataContainer> container(CMetaDataContainerImpl::Create());
  CComPtr<IStream> stream;
  if (!handler || FAILED(KVFCreateStreamOnUri(path.wstring().c_str(), KVF_CREATESTREAM_DEFAULT_READABLE, &stream)))
    return answer;
  if (FAILED(handler->ExtractMetaDataFromStream(nullptr, stream, container))) return answer;
  CComPtr<IPropertyContainer> general;
  container->GetGeneralMetaData(&general);
  answer.strContainer = StringOf(general, kKeyContainerFormat);
  answer.strMimeType = StringOf(general, kKeyMimeType);
  answer.lFrontCovers = general->GetLong(L"VUDA.MetaData.CoverArtFrontCount");
  return answer;
}

class ProbeCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    char szTemplate[] = "/tmp/kv-probecache-XXXXXX";
    ASSERT_NE(mkdtemp(szTemplate), nullptr);
    m_dir = szTemplate;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // A copy of a fixture (padded with zeros to cbSize when given), last
  // modified long ago.
  fs::path Copy(const std::string& fixture, const std::string& name, size_t cbSize = 0) {
    std::string data = Bytes(Fixture(fixture));
    if (data.size() < cbSize) data.resize(cbSize, '\0');
    const fs::path path = m_dir / name;
    Write(path, data);
    SetModified(path, kPast);
    return path;
  }

  fs::path m_dir;
};

struct SFile {
  const char* fixture;
  SAnswer answer;
};

const SFile kFiles[] = {
    {"ffcover.mp3", {L"CONTAINER.MP3{AUDIO.MPEG1_L3}", L"MP3", L"audio/mpeg", 1}},
    {"bigcover.mp3", {L"CONTAINER.MP3{AUDIO.MPEG1_L3}", L"MP3", L"audio/mpeg", 1}},
    {"covr.m4a", {L"CONTAINER.MPEG4{AUDIO.AAC}", L"MPEG4", L"audio/x-m4a", 1}},
    {"picture.ogg", {L"CONTAINER.OGG{AUDIO.VORBIS}", L"OGG", L"audio/ogg", 1}},
    {"picture.flac", {L"CONTAINER.FLAC{AUDIO.FLAC}", L"FLAC", L"audio/flac", 0}},
    {"tone22k.mp3", {L"CONTAINER.MP3{AUDIO.MPEG2_L3}", L"MP3", L"audio/mpeg", 0}},
    {"tone.mp2", {L"CONTAINER.MP2{AUDIO.MPEG1_L2}", L"MP2", L"audio/mpeg", 0}},
    {"clip.ts", {L"CONTAINER.MPEG2_TS{VIDEO.H264}", L"MPEG2_TS", L"video/mp2t", 0}},
    {"clip.mpg", {L"CONTAINER.MPEG2_PS{VIDEO.MPEG2}", L"MPEG2_PS", L"video/mpeg", 0}},
    {"clip_av.mp4", {L"CONTAINER.MPEG4{VIDEO.H264,AUDIO.AAC}", L"MPEG4", L"video/mp4", 0}},
};

}  // namespace

TEST_F(ProbeCacheTest, OneRequestOpensTheFileOnceAndARepeatNotAtAll) {
  for (const SFile& file : kFiles) {
    SCOPED_TRACE(file.fixture);
    const fs::path path = Copy(file.fixture, file.fixture);
    const unsigned long ulBefore = ProbeCount();
    EXPECT_EQ(Request(path), file.answer);
    EXPECT_EQ(ProbeCount() - ulBefore, 1u);
    EXPECT_EQ(Request(path), file.answer);
    EXPECT_EQ(ProbeCount() - ulBefore, 1u);
  }
}

TEST_F(ProbeCacheTest, AChangedFileIsReadAgain) {
  // Two files of the same size that read differently.
  const size_t cbSize = std::max(fs::file_size(Fixture("tone.mp3")), fs::file_size(Fixture("tone22k.mp3")));
  const SAnswer first{L"CONTAINER.MP3{AUDIO.MPEG1_L3}", L"MP3", L"audio/mpeg", 0};
  const SAnswer second{L"CONTAINER.MP3{AUDIO.MPEG2_L3}", L"MP3", L"audio/mpeg", 0};
  const std::string strSecond = Bytes(Copy("tone22k.mp3", "second.mp3", cbSize));
  const SAnswer mp2{L"CONTAINER.MP2{AUDIO.MPEG1_L2}", L"MP2", L"audio/mpeg", 0};
  struct SChange {
    const char* name;
    std::function<void(const fs::path&)> change;
    SAnswer expected;
  } const changes[] = {
      {"rewritten, same size, modified a nanosecond later",
       [&](const fs::path& path) {
         Write(path, strSecond);
         SetModified(path, {kPast.tv_sec, kPast.tv_nsec + 1});
       },
       second},
      {"replaced by another file with the same size and times",
       [&](const fs::path& path) {
         const fs::path other = path.string() + ".new";
         Write(other, strSecond);
         SetModified(other, kPast);
         fs::rename(other, path);
       },
       second},
      {"rewritten with another size, times kept",
       [&](const fs::path& path) {
         Write(path, Bytes(Fixture("tone.mp2")));
         SetModified(path, kPast);
       },
       mp2},
  };
  for (const SChange& c : changes) {
    SCOPED_TRACE(c.name);
    const fs::path path = Copy("tone.mp3", "song.mp3", cbSize);
    EXPECT_EQ(Request(path), first);
    const unsigned long ulBefore = ProbeCount();
    c.change(path);
    EXPECT_EQ(Request(path), c.expected);
    EXPECT_GE(ProbeCount() - ulBefore, 1u);
  }
}

TEST_F(ProbeCacheTest, AFileModifiedInTheCurrentClockTickIsNotKept) {
  // A time at or after the current tick of the file system's clock could be
  // given to a further change: the reads do not share what they found.
  const fs::path path = Copy("ffcover.mp3", "song.mp3");
  SetModified(path, {4102444800, 0});  // 2100-01-01
  const unsigned long ulBefore = ProbeCount();
  EXPECT_EQ(Request(path), kFiles[0].answer);
  EXPECT_EQ(ProbeCount() - ulBefore, 2u);
}

TEST_F(ProbeCacheTest, AStreamWhosePathNowNamesAnotherFileReadsItsOwnFile) {
  const fs::path path = Copy("tone.mp3", "song.mp3");
  CComPtr<IStream> stream;
  ASSERT_EQ(KVFCreateStreamOnUri(path.wstring().c_str(), KVF_CREATESTREAM_DEFAULT_READABLE, &stream), S_OK);
  const fs::path other = Copy("tone.mp2", "other.mp2");
  fs::rename(other, path);
  CRoRezuVezoHandlerReleaser2 handler;
  ASSERT_TRUE(handler);
  CComPtr<IMetaDataContainer> container(CMetaDataContainerImpl::Create());
  ASSERT_EQ(handler->ExtractMetaDataFromStream(nullptr, stream, container), S_OK);
  CComPtr<IPropertyContainer> general;
  container->GetGeneralMetaData(&general);
  EXPECT_EQ(StringOf(general, kKeyContainerFormat), L"MP3");
  // What the old file gave is not taken for the new one.
  EXPECT_EQ(Request(path).strMediaType, L"CONTAINER.MP2{AUDIO.MPEG1_L2}");
}

TEST_F(ProbeCacheTest, ConcurrentRequestsGetTheirOwnFilesAnswers) {
  // More files than the cache keeps, so that entries give way while other
  // threads read them.
  std::vector<std::pair<fs::path, SAnswer>> files;
  for (int copy = 0; copy < 2; ++copy) {
    for (const SFile& file : kFiles)
      files.emplace_back(Copy(file.fixture, std::to_string(copy) + file.fixture), file.answer);
  }
  constexpr int kThreads = 6;
  constexpr int kRounds = 3;
  std::vector<std::vector<std::string>> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (size_t i = 0; i < files.size(); ++i) {
          const auto& [path, expected] = files[(i + static_cast<size_t>(t) * 3) % files.size()];
          if (!(Request(path) == expected)) failures[t].push_back(path.filename().string());
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(failures[t].empty()) << "thread " << t << ": " << failures[t][0];
}
