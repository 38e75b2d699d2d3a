// The Windows Media album-art extractor on WMA files made here (ffmpeg and
// TagLib, see platform/wmf/AsfFixture.h) and album art made by ffmpeg: the
// collection id read by the Windows Media Format runtime and, with the
// runtime absent, by the metadata library; the album art's name, its size
// and the files that must not be taken for it; the traced module handle.
#include "KVThumbnailExtractorASF.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KVThumbnailIconExtractor.h"
#include "logger/FakeLogger.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/wmf/AsfFixture.h"
#include "platform/wmf/WMVCore.h"

namespace {

namespace fs = std::filesystem;

// The collection id every test file gets unless a case names another; kAlbumArtName embeds this
// same id, so the art beside each song is named for this value.
constexpr char kId[] = "00112233-4455-6677-8899-AABBCCDDEEFF";
constexpr char kAlbumArtName[] = "AlbumArt_{00112233-4455-6677-8899-AABBCCDDEEFF}_Large.jpg";
// A source value the tests preset and check afterwards: ExpectNothing requires it unchanged, which
// shows that a failed extraction never wrote the source.
constexpr auto kUntouched = static_cast<KVTHUMBNAIL_EXTRACT_SOURCE>(7);

// Succeeds only when the shell reports exit status 0; all output is discarded, so a missing ffmpeg
// shows up only as the failed assertion in SetUpTestSuite.
bool RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Reads the whole file as raw bytes; a file that can't be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& data) {
  // The temporary stream is flushed and closed at the end of the statement; a path that can't be
  // opened writes nothing and reports no error.
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// How the collection id is stored in a test file.
enum class EId { None, Guid, ShortGuid, Bytes, Text };

// A file's collection id and what the extractor makes of it.
struct SIdCase {
  // The storage kind, the id text passed to Song, and the status that one extraction of that song
  // must give.
  EId eId;
  const char* text;
  KVExtractStatus eStatus;
};

// What one Extract call gave; the defaults (NotTried, kUntouched, 0x0, no picture) remain wherever
// the extractor wrote nothing.
struct SResult {
  KVExtractStatus eStatus = KVExtractStatusNotTried;
  KVTHUMBNAIL_EXTRACT_SOURCE eSource = kUntouched;
  UINT width = 0, height = 0;
  bool bPicture = false;
};

class AsfExtractorTest : public ::testing::Test {
 protected:
  // A WMA without attributes and a 300x200 album-art JPEG, made once.
  static void SetUpTestSuite() {
    // Named after the process id, so concurrent runs of the suite neither share nor delete each
    // other's files.
    s_suite = fs::temp_directory_path() / ("kv-asf-" + std::to_string(::getpid()));
    fs::create_directories(s_suite);
    ASSERT_TRUE(AsfFixture::MakeWma(s_suite / "plain.wma"));
    // A single 300x200 frame of one colour, encoded as JPEG; every size expected in this file is
    // derived from it.
    ASSERT_TRUE(RunQuietly("ffmpeg -hide_banner -nostdin -y -f lavfi -i color=red:s=300x200 -frames:v 1 '" +
                           (s_suite / "art.jpg").string() + "'"));
  }
  static void TearDownTestSuite() { fs::remove_all(s_suite); }

  void SetUp() override {
    // Each test works in its own subfolder named after the test, so TearDown can remove it whole
    // while the suite's shared files stay.
    m_dir = s_suite / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(m_dir);
  }
  void TearDown() override {
    // Runs in every TearDown, after HideRuntime may have pointed the runtime folder into m_dir and
    // before that folder is removed.
    SetWMVCoreFolderForTesting("");
    fs::remove_all(m_dir);
  }

  // A WMA named name in the test's folder whose collection id is text
  // (stored as eId says); the album art of kId lies beside it.
  fs::path Song(EId eId, const std::string& text = kId, const std::string& name = "song.wma") {
    const fs::path song = m_dir / name;
    // overwrite_existing lets the case loops call Song again and again in one folder; each call
    // starts from the attribute-free WMA, so ids from earlier cases never pile up.
    fs::copy_file(s_suite / "plain.wma", song, fs::copy_options::overwrite_existing);
    const std::string key = "WM/WMCollectionID";
    bool bMade = true;
    // At most one branch runs for a given kind; EId::None adds nothing and leaves bMade true.
    if (eId == EId::Guid) bMade = AsfFixture::AddGuid(song, key, AsfFixture::GuidBytes(text));
    // Only the first 12 of the 16 GUID bytes, still stored as a GUID-typed attribute.
    if (eId == EId::ShortGuid) bMade = AsfFixture::AddGuid(song, key, AsfFixture::GuidBytes(text).substr(0, 12));
    if (eId == EId::Bytes) bMade = AsfFixture::AddBytes(song, key, AsfFixture::GuidBytes(text));
    if (eId == EId::Text) bMade = AsfFixture::AddText(song, key, text);
    EXPECT_TRUE(bMade);
    // The art always carries kId in its name, whatever id the song got.
    fs::copy_file(s_suite / "art.jpg", m_dir / kAlbumArtName, fs::copy_options::overwrite_existing);
    return song;
  }

  // Without the Windows Media Format runtime.
  void HideRuntime() { SetWMVCoreFolderForTesting((m_dir / "no-runtime").string() + "/"); }

  SResult Extract(const std::wstring& strUri, LONG eThumbSize = 96) {
    SResult result;
    KVPicturePtr picture;
    // Each call uses a fresh extractor and an empty media-type description, so nothing carries
    // over between calls; eSource is written straight into the result, so the kUntouched default
    // shows whether it was set.
    result.eStatus = CKVThumbnailExtractorASF().ExtractThumbnail(strUri, MetaData::CMediaTypeInfo(), eThumbSize,
                                                                 &result.eSource, picture);
    // Width and height stay 0 when no picture came back.
    result.bPicture = static_cast<bool>(picture);
    if (picture) {
      result.width = picture->GetWidth();
      result.height = picture->GetHeight();
    }
    return result;
  }
  SResult Extract(const fs::path& path, LONG eThumbSize = 96) { return Extract(path.wstring(), eThumbSize); }

  static void ExpectNothing(const SResult& result) {
    EXPECT_EQ(result.eStatus, KVExtractStatusFailed);
    EXPECT_EQ(result.eSource, kUntouched);
    EXPECT_FALSE(result.bPicture);
  }

  // inline lets the static member be used without a definition outside the class; it holds the
  // suite folder from SetUpTestSuite to TearDownTestSuite.
  static inline fs::path s_suite;
  fs::path m_dir;
  GDIPlusHelper::CGDIPlus m_gdiplus;  // outlives the pictures of a test
};

TEST_F(AsfExtractorTest, TheAlbumArtOfTheCollectionIdFitsTheLongerSide) {
  const fs::path song = Song(EId::Guid);
  struct Case {
    std::wstring uri;
    LONG eThumbSize;
    UINT width, height;
  } cases[] = {
      {song.wstring(), 96, 96, 64},
      {L"file://" + song.wstring(), 128, 128, 85},  // truncated, not rounded
      {song.wstring(), 0, 300, 200},                // the picture itself
      {song.wstring(), -1, 300, 200},
      {song.wstring(), 450, 450, 300},  // smaller pictures are enlarged
  };
  // The longer side (300) is scaled to the size asked: 96 gives 96x(200*96/300=64), 128 gives
  // 128x(200*128/300=85.3, so 85), and 450 gives 450x300; 0 and -1 keep 300x200.
  for (const Case& c : cases) {
    const SResult result = Extract(c.uri, c.eThumbSize);
    EXPECT_EQ(result.eStatus, KVExtractStatusSucceeded) << c.eThumbSize;
    EXPECT_EQ(result.eSource, KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_URI);
    EXPECT_EQ(result.width, c.width) << c.eThumbSize;
    EXPECT_EQ(result.height, c.height) << c.eThumbSize;
  }
}

TEST_F(AsfExtractorTest, TheRuntimeTakesOnlyAGuidOfSixteenBytes) {
  // Through the runtime the id counts only when it is stored as a full 16-byte GUID-typed
  // attribute; the zero GUID fails too, even though the art file lies beside the song under kId's
  // name.
  const SIdCase cases[] = {
      {EId::Guid, kId, KVExtractStatusSucceeded},
      {EId::None, kId, KVExtractStatusFailed},
      {EId::ShortGuid, kId, KVExtractStatusFailed},
      {EId::Bytes, kId, KVExtractStatusFailed},  // the right bytes, not typed as a GUID
      {EId::Text, kId, KVExtractStatusFailed},
      {EId::Guid, "00000000-0000-0000-0000-000000000000", KVExtractStatusFailed},
  };
  for (const SIdCase& c : cases) {
    // Prints the storage kind as its enum number, which identifies the failing case.
    SCOPED_TRACE(static_cast<int>(c.eId));
    EXPECT_EQ(Extract(Song(c.eId, c.text)).eStatus, c.eStatus);
  }
}

TEST_F(AsfExtractorTest, WithoutTheRuntimeTheMetadataLibraryReadsTheId) {
  // From here on the runtime folder is hidden, both for the case loop and for the logged run
  // below.
  HideRuntime();
  // Without the runtime, text ids are also taken, in either letter case and with or without
  // braces; an unbalanced brace, other text, a short GUID or a missing id all fail.
  const SIdCase cases[] = {
      {EId::Guid, kId, KVExtractStatusSucceeded},
      {EId::Text, "00112233-4455-6677-8899-aabbccddeeff", KVExtractStatusSucceeded},  // no braces, any case
      {EId::Text, "{00112233-4455-6677-8899-AABBCCDDEEFF}", KVExtractStatusSucceeded},
      {EId::Text, "{00112233-4455-6677-8899-AABBCCDDEEFF", KVExtractStatusFailed},
      {EId::Text, "not a collection", KVExtractStatusFailed},
      {EId::ShortGuid, kId, KVExtractStatusFailed},
      {EId::None, kId, KVExtractStatusFailed},
  };
  for (const SIdCase& c : cases) {
    SCOPED_TRACE(c.text);
    const SResult result = Extract(Song(c.eId, c.text));
    EXPECT_EQ(result.eStatus, c.eStatus);
    if (c.eStatus == KVExtractStatusSucceeded) {
      // Each successful fallback still fits the 300x200 art to the default size of 96.
      EXPECT_EQ(result.width, 96u);
    }
  }

  // Registered after the case loop, so the messages checked below come only from the single run
  // that follows.
  CRegisteredFakeLogger logger;
  ASSERT_TRUE(logger.IsRegistered());
  const fs::path song = Song(EId::Guid);
  RunOnNewThread([&] { EXPECT_EQ(Extract(song).eStatus, KVExtractStatusSucceeded); });
  const std::vector<std::wstring> messages = logger->Messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      L"Using RoRezuVezo instead of WMFSDK to extract the collection ID"),
            messages.end());
}

TEST_F(AsfExtractorTest, FilesThatAreNoAlbumArtGiveNothingAtOnce) {
  const fs::path song = Song(EId::Guid);
  const fs::path art = m_dir / kAlbumArtName;
  // A JPEG that declares 60000 x 60000 pixels: its frame header's height and
  // width patched.
  std::string huge = ReadFile(s_suite / "art.jpg");
  // Finds the JPEG baseline start-of-frame marker; the test fails if ffmpeg wrote another frame
  // type.
  const size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // In the JPEG frame header, the 2-byte height and then the 2-byte width come 5 bytes after the
  // marker (2 marker, 2 length, 1 precision); both are replaced here, and the pixel data stays as
  // encoded.
  huge.replace(sof + 5, 4, std::string("\xEA\x60\xEA\x60", 4));
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'><rect width='300' height='200'/></svg>";
  struct Case {
    const char* what;
    void (*make)(const fs::path& art, const std::string& data);
    std::string data;
  } cases[] = {
      {"text", WriteFile, "not a picture"},
      {"svg", WriteFile, svg},
      {"huge picture", WriteFile, huge},
      {"directory", [](const fs::path& p, const std::string&) { fs::create_directory(p); }, ""},
      {"fifo", [](const fs::path& p, const std::string&) { ::mkfifo(p.c_str(), 0600); }, ""},
      {"large file",
       [](const fs::path& p, const std::string&) {
         // Creates an empty file and then extends it to 2^31 = 2147483648 bytes without writing
         // any data.
         std::ofstream(p).close();
         fs::resize_file(p, 1ull << 31);  // sparse
       },
       ""},
      {"missing", [](const fs::path&, const std::string&) {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all clears whatever the previous case left, a directory included, so each make starts
    // from an empty path.
    fs::remove_all(art);
    c.make(art, c.data);
    // For the fifo, returning at all is the check: opening a FIFO for reading blocks until a
    // writer appears, and none ever does here.
    ExpectNothing(Extract(song));
  }
}

TEST_F(AsfExtractorTest, UrisThatNameNoLocalFileGiveNothing) {
  // The song and its art both exist, so each failure below comes from the URI alone.
  Song(EId::Guid);
  CRegisteredFakeLogger logger;
  ASSERT_TRUE(logger.IsRegistered());
  RunOnNewThread([&] {
    // The explicit std::wstring selects the URI overload of Extract rather than the path overload.
    ExpectNothing(Extract(std::wstring(L"http://media.example/song.wma")));
    ExpectNothing(Extract(std::wstring(L"")));
    ExpectNothing(Extract(m_dir / "no-such-song.wma"));
  });
  // A media-library URI is asked of the data services for its original file;
  // they serve local files only.
  const std::vector<std::wstring> messages = logger->Messages();
  // The traced call text is matched as a substring of any logged message.
  EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                         [](const std::wstring& m) {
                           return m.find(L"from call pUriAccessFactory->OpenUriAs(CComBSTR(wstrOriginalUri.c_str()), "
                                         L"CComBSTR(VUDA_ACCESSOR_GETOBJECTMETADATA), &v)") != std::wstring::npos;
                         }),
            messages.end());
}

TEST_F(AsfExtractorTest, TheModuleHandleIsTracedFromItsLoadToItsEnd) {
  CRegisteredFakeLogger logger;
  ASSERT_TRUE(logger.IsRegistered());
  // true must run first, because HideRuntime is not undone until TearDown.
  for (bool bRuntime : {true, false}) {
    SCOPED_TRACE(bRuntime);
    if (!bRuntime) HideRuntime();
    // Drops the first pass's records, so each pass counts only its own events.
    logger->Clear();
    const void* pOwner = nullptr;
    RunOnNewThread([&] {
      CKVThumbnailExtractorASF extractor;
      // Only the address is kept; it is compared as a number after the extractor is gone.
      pOwner = &extractor;
    });
    const std::vector<SFakeRecord> events = logger->Records(SFakeRecord::kEvent);
    std::vector<std::wstring> values;
    for (const SFakeRecord& e : events) {
      EXPECT_EQ(e.lSeverity, 1);
      EXPECT_EQ(e.strCategory, L"KVThumbnailStore");
      EXPECT_EQ(e.strFunction, L"CKVThumbnailExtractorASF");  // the owner's type
      EXPECT_EQ(e.strText, L"m_hModuleWMVCore");
      EXPECT_EQ(e.lProcessId, static_cast<LONG>(::getpid()));
      // Each record carries the owner's address split into its low and high 32 bits.
      const auto address = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pOwner));
      EXPECT_EQ(e.dwLow, static_cast<DWORD>(address));
      EXPECT_EQ(e.dwHigh, static_cast<DWORD>(address >> 32));
      // bFlag marks records made while the owner lives (live) apart from the final one (end).
      values.push_back(e.strValue + (e.bFlag ? L" live" : L" end"));
    }
    if (bRuntime) {
      ASSERT_EQ(values.size(), 3u);
      EXPECT_EQ(values[0].rfind(L"0x", 0), 0u);
      // The length is "0x", two hex digits per pointer byte, and " live": 2 + 16 + 5 = 23
      // characters with 8-byte pointers.
      EXPECT_EQ(values[0].size(), 2 + 2 * sizeof(void*) + 5);
      EXPECT_EQ(values[1], L"<null> live");  // freed by the destructor
      EXPECT_EQ(values[2], L"<null> end");
    } else {
      // Without the runtime no handle is ever loaded, so only the two null records appear.
      EXPECT_EQ(values, (std::vector<std::wstring>{L"<null> live", L"<null> end"}));
    }
  }
}

// The extractor as the dispatcher runs it: a WMA without pictures of its own
// gets the album art beside it.
TEST_F(AsfExtractorTest, TheDispatcherFallsBackToTheAlbumArt) {
  const fs::path song = Song(EId::Guid);
  CComObject<CKVThumbnailIconExtractor>* pObject = nullptr;
  // CreateInstance returns the object with no references; the CComPtr below takes the first one
  // and releases it at the end of the scope.
  ASSERT_EQ(CComObject<CKVThumbnailIconExtractor>::CreateInstance(&pObject), S_OK);
  CComPtr<IKVThumbnailIconExtractor> pExtractor(pObject);
  CComBSTR bstrUri(song.wstring());
  KVTHUMBNAIL_EXTRACT_SOURCE eSource = KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN;
  CComPtr<IStream> pStream;
  // Goes through the dispatcher's COM interface with no media type, asking for a PNG at size 96.
  ASSERT_EQ(pExtractor->ExtractThumbnailWithSource(bstrUri, nullptr, 96, Format_PNG, &eSource, &pStream), S_OK);
  EXPECT_EQ(eSource, KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_URI);
  ASSERT_TRUE(pStream);
  LARGE_INTEGER zero{};
  // Rewinds first, so the image is decoded from the first byte whatever position the stream was
  // left at.
  pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
  Gdiplus::Image image(pStream);
  // 300x200 fitted to 96 gives 96x64, the same as a direct extraction.
  EXPECT_EQ(image.GetWidth(), 96u);
  EXPECT_EQ(image.GetHeight(), 64u);
}

}  // namespace
