// The extractor as a client sees it: argument checks, the format word, the
// media type routing, the delivered stream and the log lines of a call.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "KVThumbnailIconExtractor.h"
#include "logger/FakeLogger.h"
#include "platform/com/Com.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/system/TextConversion.h"

namespace {

namespace fs = std::filesystem;

// The sample photo is 640x480: a size of 0 keeps exactly that in
// OutputFormatsGiveTheirEncodingAndSize. KV_SOURCE_DIR has to be defined when the tests are built.
std::wstring SamplePhoto() { return fs::path(KV_SOURCE_DIR "/samples/sample-photo.jpg").wstring(); }

// Each test gets a new extractor object from SetUp. The temporary folder of generated inputs is
// built once and shared by every test in the suite.
class ExtractorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the folder name keeps two runs of the suite at the same time from sharing
    // or deleting each other's inputs.
    s_dir = fs::temp_directory_path() / ("kv-extractor-" + std::to_string(::getpid()));
    fs::create_directories(s_dir);
    // A 400x300 PNG with a half-transparent rectangle, and random bytes named .jpg.
    const std::string alpha = (s_dir / "alpha.png").string();
    // Inputs come from shell tools (ImageMagick's convert, head on /dev/urandom), so those tools
    // must be installed. A nonzero exit status stops the suite's setup through ASSERT_EQ. The
    // xc:none canvas starts fully transparent, so the PNG has the alpha channel that the
    // transparency test looks for.
    ASSERT_EQ(0, std::system(("convert -size 400x300 xc:none -fill 'rgba(255,0,0,0.5)' -draw 'rectangle 50,50 350,250' " +
                              alpha).c_str()));
    // 5000 random bytes under a .jpg name: the extension promises a JPEG that does not decode, and
    // UnreadableInputFailsCleanly expects that to fail.
    ASSERT_EQ(0, std::system(("head -c 5000 /dev/urandom > " + (s_dir / "random.jpg").string()).c_str()));
  }
  // Removes the whole tree, including the fifo and any file that single tests add to it.
  static void TearDownTestSuite() { fs::remove_all(s_dir); }

  void SetUp() override {
    CComObject<CKVThumbnailIconExtractor>* p = nullptr;
    // CreateInstance gives an object with no references. Assigning it to m_extractor takes the
    // first one, so the object lives as long as the fixture does.
    ASSERT_EQ(S_OK, CComObject<CKVThumbnailIconExtractor>::CreateInstance(&p));
    m_extractor = p;
  }

  // The strings become BSTRs that are freed when the call returns. A null mediaType becomes a null
  // BSTR, which the log shows as "<null>"; the extractor then builds the media type from the URI.
  HRESULT Extract(const std::wstring& uri, LONG lSize, LONG lFormat, CComPtr<IStream>& stream,
                  KVTHUMBNAIL_EXTRACT_SOURCE& eSource, const wchar_t* mediaType = nullptr) {
    CComBSTR bstrUri(uri);
    CComBSTR bstrType(mediaType);
    return m_extractor->ExtractThumbnailWithSource(bstrUri, bstrType, lSize, lFormat, &eSource, &stream);
  }

  // Decodes the delivered stream: its encoder's MIME type and its size.
  static std::wstring Decode(IStream* stream, UINT& w, UINT& h) {
    // Reads four bytes only to name the encoding, then seeks back to 0, so that Gdiplus::Image
    // decodes from the first byte and not four bytes in.
    std::vector<BYTE> head(4);
    ULONG cb = 0;
    stream->Read(head.data(), 4, &cb);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    Gdiplus::Image image(stream);
    w = image.GetWidth();
    h = image.GetHeight();
    // The encoding is judged from the leading signature bytes, not from the decoder. Any other
    // start gives "?", so a wrong encoder shows up as a mismatch.
    if (head[0] == 0xFF && head[1] == 0xD8) return L"image/jpeg";
    if (head[0] == 0x89 && head[1] == 'P') return L"image/png";
    if (head[0] == 'B' && head[1] == 'M') return L"image/bmp";
    return L"?";
  }

  // Static, because SetUpTestSuite runs without a fixture instance. It is defined out of the class
  // below.
  static fs::path s_dir;
  CComPtr<IKVThumbnailIconExtractor> m_extractor;
};
fs::path ExtractorTest::s_dir;

// Out parameters are preset to values the extractor never produces (source 7, stream 0x1), so the
// checks show that every failure writes UNKNOWN and null. The case with a null URI and a null
// source pointer expects the URI's code: the URI is checked before the pointers. Format words
// 0x8000 and the sign bit are refused.
TEST_F(ExtractorTest, BadArgumentsGiveTheirCodesAndClearTheOutParameters) {
  CComBSTR uri(SamplePhoto());
  CComBSTR empty(L"");
  IStream* const kGarbage = reinterpret_cast<IStream*>(0x1);
  struct Case {
    BSTR bstrUri;
    bool bSource, bStream;
    LONG lFormat;
    HRESULT hr;
  } cases[] = {
      {nullptr, true, true, 0, KV_E_INVALID_URI},
      {empty, true, true, 0, KV_E_INVALID_URI},
      {nullptr, false, true, 0, KV_E_INVALID_URI},  // the first failure wins
      {uri, false, true, 0, E_POINTER},
      {uri, true, false, 0, E_POINTER},
      {uri, true, true, 0x8000, E_INVALIDARG},
      {uri, true, true, static_cast<LONG>(0x80000000u), E_INVALIDARG},
  };
  for (const Case& c : cases) {
    KVTHUMBNAIL_EXTRACT_SOURCE eSource = static_cast<KVTHUMBNAIL_EXTRACT_SOURCE>(7);
    IStream* pStream = kGarbage;
    HRESULT hr = m_extractor->ExtractThumbnailWithSource(c.bstrUri, nullptr, 64, c.lFormat,
                                                         c.bSource ? &eSource : nullptr, c.bStream ? &pStream : nullptr);
    EXPECT_EQ(c.hr, hr) << std::hex << c.lFormat;
    // The cleared values are checked only where a pointer was passed, including the cases where
    // the other pointer is null.
    if (c.bSource) {
      EXPECT_EQ(KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN, eSource);
    }
    if (c.bStream) {
      EXPECT_EQ(nullptr, pStream);
    }
  }
  // The older interface, reached by QueryInterface on the same object, must give the same URI code
  // and also clear its stream.
  IStream* pStream = kGarbage;
  CComPtr<IKVThumbnailIconExtractor_old> old;
  ASSERT_EQ(S_OK, m_extractor.QueryInterface(&old));
  EXPECT_EQ(KV_E_INVALID_URI, old->ExtractThumbnail(nullptr, nullptr, 64, 0, &pStream));
  EXPECT_EQ(nullptr, pStream);
}

// The format word picks the encoder; the size sets the width of this landscape photo, and the
// height keeps 4:3. For example, 100 gives 100x75 and 80 gives 80x60. With ALLOW_SMALLER, a size
// above the photo's own does not enlarge it: 1000 and the largest LONG both leave 640x480.
TEST_F(ExtractorTest, OutputFormatsGiveTheirEncodingAndSize) {
  struct Case {
    LONG lFormat;
    LONG lSize;
    const wchar_t* mime;
    UINT w, h;
  } cases[] = {
      {Format_Any, 128, L"image/jpeg", 128, 96},  // the photo's own encoding, as the library left it
      {Format_BMP, 64, L"image/bmp", 64, 48},
      {Format_PNG, 100, L"image/png", 100, 75},
      {Format_JPEG_LQ, 80, L"image/jpeg", 80, 60},
      {Format_JPEG_HQ, 256, L"image/jpeg", 256, 192},
      {Format_JPEG_HQ, 0, L"image/jpeg", 640, 480},  // no size: the picture keeps its own
      {Format_JPEG_HQ | KVTHUMBNAIL_FLAG_ALLOW_SMALLER, 1000, L"image/jpeg", 640, 480},
      {Format_PNG | KVTHUMBNAIL_FLAG_ALLOW_SMALLER, 2147483647, L"image/png", 640, 480},  // the largest size
  };
  for (const Case& c : cases) {
    CComPtr<IStream> stream;
    KVTHUMBNAIL_EXTRACT_SOURCE eSource{};
    // Every successful case must report ORIGINAL as the source.
    ASSERT_EQ(S_OK, Extract(SamplePhoto(), c.lSize, c.lFormat, stream, eSource)) << c.lFormat;
    EXPECT_EQ(KVTHUMBNAIL_EXTRACT_SOURCE_ORIGINAL, eSource);
    UINT w = 0, h = 0;
    EXPECT_EQ(c.mime, Decode(stream, w, h)) << c.lFormat;
    EXPECT_EQ(c.w, w) << c.lFormat;
    EXPECT_EQ(c.h, h) << c.lFormat;
  }
}

TEST_F(ExtractorTest, NamesThatAreNotUtf8AreRead) {
  // A Latin-1 name from an old archive: "café.jpg" with é as the byte 0xE9.
  const std::string strName = (s_dir / "caf\xE9.jpg").string();
  fs::copy_file(SamplePhoto(), strName, fs::copy_options::overwrite_existing);
  const std::string strUri = "file://" + (s_dir / "caf%E9.jpg").string();
  for (const std::wstring& uri : {WideFromUtf8(strName), WideFromUtf8(strUri)}) {
    CComPtr<IStream> stream;
    KVTHUMBNAIL_EXTRACT_SOURCE eSource{};
    EXPECT_EQ(S_OK, Extract(uri, 64, Format_PNG, stream, eSource)) << Utf8FromWide(uri);
  }
}

// The caller's media type decides the branch, not the file's contents. The same JPEG succeeds only
// when the type names a JPEG image. Unknown containers, strings that do not parse, audio types and
// video types all give E_FAIL.
TEST_F(ExtractorTest, MediaTypeGivenByTheCallerChoosesTheBranch) {
  const std::wstring photo = SamplePhoto();
  struct Case {
    const wchar_t* mediaType;
    HRESULT hr;
  } cases[] = {
      {L"CONTAINER.JPEG{IMAGE.JPEG}", S_OK},
      {L"CONTAINER.UNKNOWN{}", E_FAIL},          // nothing recognised: no extractor runs
      {L"not a media type", E_FAIL},              // does not parse: an empty record
      {L"CONTAINER.MP3{AUDIO.MPEG1_L3}", E_FAIL},  // audio: no cover art in a photo
      {L"CONTAINER.MPEG4{VIDEO.H264}", E_FAIL},    // video: no frame, no cover art
  };
  for (const Case& c : cases) {
    CComPtr<IStream> stream;
    KVTHUMBNAIL_EXTRACT_SOURCE eSource{};
    EXPECT_EQ(c.hr, Extract(photo, 64, Format_PNG, stream, eSource, c.mediaType)) << c.mediaType;
    // A stream must come back exactly when the call succeeds.
    EXPECT_EQ(SUCCEEDED(c.hr), stream != nullptr) << c.mediaType;
  }
}

// The fake logger is registered on the test thread and collects messages from extractions run
// through RunOnNewThread. PNG with ALLOW_TRANSPARENT must keep an alpha pixel format. The same
// flag with JPEG still succeeds but logs the warning exactly once.
TEST_F(ExtractorTest, TransparencyIsKeptForPngAndDroppedWithAWarningForJpeg) {
  CRegisteredFakeLogger logger;
  ASSERT_TRUE(logger.IsRegistered());
  const std::wstring alpha = (s_dir / "alpha.png").wstring();
  RunOnNewThread([&] {
    CComPtr<IStream> png;
    KVTHUMBNAIL_EXTRACT_SOURCE eSource{};
    ASSERT_EQ(S_OK, Extract(alpha, 100, Format_PNG | KVTHUMBNAIL_FLAG_ALLOW_TRANSPARENT, png, eSource));
    Gdiplus::Image image(png);
    EXPECT_TRUE(Gdiplus::IsAlphaPixelFormat(image.GetPixelFormat()));
    // Runs before the JPEG call, so no message up to this point may mention transparency.
    for (const std::wstring& m : logger->Messages()) EXPECT_EQ(std::wstring::npos, m.find(L"transparent")) << m;

    CComPtr<IStream> jpeg;
    ASSERT_EQ(S_OK, Extract(alpha, 100, Format_JPEG_HQ | KVTHUMBNAIL_FLAG_ALLOW_TRANSPARENT, jpeg, eSource));
    auto messages = logger->Messages();
    EXPECT_EQ(1, std::count(messages.begin(), messages.end(),
                            L"Cannot extract transparent thumbnails in JPEG format"));
  });
}

TEST_F(ExtractorTest, ACallLogsItsStepsUnderTheMethodsName) {
  CRegisteredFakeLogger logger;
  ASSERT_TRUE(logger.IsRegistered());
  RunOnNewThread([&] {
    CComPtr<IStream> stream;
    KVTHUMBNAIL_EXTRACT_SOURCE eSource{};
    // 0x1FF is a format byte of 0xFF, which is logged as invalid, plus the bit 0x100. The call
    // still returns S_OK.
    ASSERT_EQ(S_OK, Extract(SamplePhoto(), 0x40, 0x1FF, stream, eSource));  // invalid format 0xFF, a flag set
  });
  std::vector<std::wstring> wanted = {
      L"ExtractThumbnailWithSource ( " + SamplePhoto() + L", <null>, 0x00000040 / 64, <invalid format 255>, peSource, ppStream )",
      L"Creating MediaType from URI",
      L"Mediatype: CONTAINER.JPEG{IMAGE.JPEG}",
      L"Invalid output format specified for the thumbnail extractor",
      L"ExtractThumbnail with ImageProcessLib",
      L"return with out parameter peSource = Original",
  };
  auto records = logger->Records(SFakeRecord::kLog);
  std::size_t next = 0;
  // A single pass with a cursor. A record moves the cursor only when it equals the next wanted
  // line, so the lines must appear in order, while other records between them are skipped. Each
  // matched record must carry the category, file and function of the method.
  for (const SFakeRecord& r : records) {
    if (next < wanted.size() && r.strText == wanted[next]) {
      EXPECT_EQ(L"KVThumbnailStore", r.strCategory);
      EXPECT_EQ(L"KVThumbnailIconExtractor.cpp", r.strFile);
      EXPECT_EQ(L"CKVThumbnailIconExtractor::ExtractThumbnailWithSource", r.strFunction);
      ++next;
    }
  }
  // Names the first wanted line that was never found. std::min keeps the index in range when every
  // line matched, since next then equals wanted.size().
  EXPECT_EQ(wanted.size(), next) << "missing: " << std::string(wanted[std::min(next, wanted.size() - 1)].begin(),
                                                               wanted[std::min(next, wanted.size() - 1)].end());
}

// Only the last log record is checked: the exit report of the failed call must come after
// everything else it logs, at severity 3.
TEST_F(ExtractorTest, AFailedCallIsReportedOnExit) {
  CRegisteredFakeLogger logger;
  RunOnNewThread([&] {
    CComPtr<IStream> stream;
    KVTHUMBNAIL_EXTRACT_SOURCE eSource{};
    EXPECT_EQ(KV_E_INVALID_URI, Extract(L"", 64, 0, stream, eSource));
  });
  auto records = logger->Records(SFakeRecord::kLog);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(3, records.back().lSeverity);
  EXPECT_NE(std::wstring::npos, records.back().strText.find(L"failed on exit scope: HRESULT 0x8004fffb"));
}

// With the shell-only flag and no format bits, nothing runs here. The call gives E_FAIL and the
// source stays UNKNOWN.
TEST_F(ExtractorTest, ShellOnlyWithoutTheShellRunsNothing) {
  CComPtr<IStream> stream;
  KVTHUMBNAIL_EXTRACT_SOURCE eSource{};
  EXPECT_EQ(E_FAIL, Extract(SamplePhoto(), 64, KVTHUMBNAIL_FLAG_SHELL_ONLY, stream, eSource));
  EXPECT_EQ(KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN, eSource);
}

// Each input must fail without a stream: undecodable bytes, a missing file, a directory, a fifo, a
// 100000-character name, and an http URI on the reserved .invalid domain. Opening a fifo for
// reading waits for a writer, so the call must return without reading it.
TEST_F(ExtractorTest, UnreadableInputFailsCleanly) {
  mkfifo((s_dir / "fifo").c_str(), 0600);
  const std::wstring inputs[] = {
      (s_dir / "random.jpg").wstring(), (s_dir / "missing.jpg").wstring(), s_dir.wstring(),
      (s_dir / "fifo").wstring(), std::wstring(100000, L'a'), L"http://example.invalid/a.jpg"};
  for (const std::wstring& input : inputs) {
    CComPtr<IStream> stream;
    KVTHUMBNAIL_EXTRACT_SOURCE eSource{};
    // Any failing code passes. The input's size is printed rather than the input, since the long
    // name would flood the output.
    EXPECT_TRUE(FAILED(Extract(input, 64, Format_JPEG_HQ, stream, eSource))) << input.size();
    EXPECT_EQ(nullptr, stream.Get());
  }
}

// Four threads share one object, asking for BMP at sizes 32 to 35. All four must return S_OK; the
// atomic counter takes their increments at the same time.
TEST_F(ExtractorTest, OneObjectServesSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      CComPtr<IStream> stream;
      KVTHUMBNAIL_EXTRACT_SOURCE eSource{};
      if (Extract(SamplePhoto(), 32 + i, Format_BMP, stream, eSource) == S_OK) ++ok;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(4, ok.load());
}

}  // namespace
