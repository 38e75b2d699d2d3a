// The metadata cover-art extractor on real audio files: the fixtures of
// tests/coverart (made by its make_fixtures.sh) and ID3v2 tags built here for
// the cases that need a path of this run (absolute links, a FIFO).
#include "KVThumbnailExtractorNMD.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/gdiplus/VectorPictures.h"

namespace {

namespace fs = std::filesystem;

// Resolved from the source tree through KV_SOURCE_DIR, so the fixtures are found whatever the
// working directory of the test run.
const fs::path kFixtures = fs::path(KV_SOURCE_DIR) / "tests" / "coverart";

// Plain ints, so that Decode can mark "no colour read" with -1; every expected colour below has a
// channel of 255, which -1 misses by far more than ExpectColour's tolerance.
struct SRgb {
  int r, g, b;
};
// The colours of make_fixtures.sh.
constexpr SRgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kMagenta{255, 0, 255};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, because the
// iterator pair over a failed stream is empty at once.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before its path reaches the extractor.
void WriteFile(const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Copies a stream's whole content in 4096-byte chunks, stopping when Read fails or returns zero
// bytes.
std::string StreamBytes(IStream* pStream) {
  std::string data;
  char buffer[4096];
  ULONG cbRead = 0;
  // Rewinds first, since the position the extractor leaves the stream at is not relied on; it also
  // lets Bytes be called more than once.
  pStream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
  while (SUCCEEDED(pStream->Read(buffer, sizeof buffer, &cbRead)) && cbRead > 0) data.append(buffer, cbRead);
  return data;
}

// One call of the extractor and what it gave.
struct SResult {
  // Defaults the extractor must overwrite: the failure cases expect eSource to become UNKNOWN,
  // which differs from the SHELL default.
  HRESULT hr = E_UNEXPECTED;
  KVTHUMBNAIL_EXTRACT_SOURCE eSource = KVTHUMBNAIL_EXTRACT_SOURCE_SHELL;
  CComPtr<IStream> pStream;
  // With no stream the result is empty, which Decode turns into a 0x0 picture.
  std::string Bytes() const { return pStream ? StreamBytes(pStream) : std::string(); }
};

// Defaults mirror the common case: a 64-pixel PNG that must reach the asked size.
SResult Extract(const std::wstring& strUri, LONG eThumbSize = 64, LONG eFormat = KVIMAGE_EXPORT_PNG,
                bool bAllowSmaller = false) {
  // A default media type, passed by pointer because the extractor refuses a null one with
  // E_POINTER.
  const MetaData::CMediaTypeInfo mediaType;
  CComBSTR bstrUri(strUri);
  SResult result;
  result.hr = CKVThumbnailExtractorNMD::ExtractThumbnail(bstrUri, &mediaType, eThumbSize, 1.0, bAllowSmaller, eFormat,
                                                         &result.eSource, &result.pStream);
  return result;
}

SResult Extract(const fs::path& path) { return Extract(path.wstring()); }

// The decoded picture's size and the colour at its centre.
struct SPicture {
  int width = 0, height = 0;
  SRgb centre{-1, -1, -1};
};

// Lets libvips detect the format from the bytes; an undecodable buffer leaves width and height 0
// and the -1 centre. For a 160x120 picture the point read is (80, 60).
SPicture Decode(const std::string& data) {
  SPicture picture;
  VipsImage* image = vips_image_new_from_buffer(data.data(), data.size(), "", nullptr);
  if (!image) return picture;
  picture.width = vips_image_get_width(image);
  picture.height = vips_image_get_height(image);
  double* pValues = nullptr;
  int nValues = 0;
  // A picture with fewer than three bands keeps the -1 centre, so a grey result fails the colour
  // check.
  if (vips_getpoint(image, &pValues, &nValues, picture.width / 2, picture.height / 2, nullptr) == 0 && nValues >= 3)
    picture.centre = {static_cast<int>(pValues[0]), static_cast<int>(pValues[1]), static_cast<int>(pValues[2])};
  // vips_getpoint allocates the value array; freeing null is harmless when the call failed.
  g_free(pValues);
  g_object_unref(image);
  return picture;
}

void ExpectColour(const SRgb& actual, const SRgb& expected) {
  // JPEG of a flat colour comes back within a few levels.
  EXPECT_NEAR(actual.r, expected.r, 24);
  EXPECT_NEAR(actual.g, expected.g, 24);
  EXPECT_NEAR(actual.b, expected.b, 24);
}

// An ID3v2.3 tag with APIC frames in front of the audio frames of
// no_art.mp3: pictures of any kind, size and link text, built per test.
struct SApic {
  std::string mimeType;
  char type;  // 3 front cover, 4 back cover
  std::string data;
};

// Writes the low bits of n as four bytes, most significant first, each holding bitsPerByte bits.
// With 8 it is a plain frame size; with 7 it is an ID3v2 synchsafe size, e.g. 200 gives 00 00 01
// 48 (1*128 + 72).
std::string BigEndian32(size_t n, int bitsPerByte) {
  std::string out(4, '\0');
  for (int i = 3; i >= 0; --i, n >>= bitsPerByte) out[i] = static_cast<char>(n & ((1u << bitsPerByte) - 1));
  return out;
}

std::string Mp3WithPictures(const std::vector<SApic>& pictures) {
  std::string frames;
  for (const SApic& apic : pictures) {
    // Latin-1 text, MIME type, picture type, empty description, data.
    const std::string body = std::string(1, '\0') + apic.mimeType + '\0' + apic.type + '\0' + apic.data;
    // Frame header is ID, body size and two zero flag bytes; a link "abc" with MIME "-->" gives a
    // body of 1+3+1+1+1+3 = 10 bytes.
    frames += "APIC" + BigEndian32(body.size(), 8) + std::string(2, '\0') + body;
  }
  const std::string audio = ReadFile(kFixtures / "no_art.mp3");
  // Skip no_art.mp3's own tag: 10 header bytes and a synchsafe size.
  size_t cbTag = 0;
  if (audio.compare(0, 3, "ID3") == 0) {
    // Synchsafe bytes 00 00 02 01 give 2*128+1 = 257, so 267 bytes are skipped; without a leading
    // "ID3" nothing is skipped and the whole file becomes the audio.
    for (int i = 6; i < 10; ++i) cbTag = (cbTag << 7) | (static_cast<unsigned char>(audio[i]) & 0x7F);
    cbTag += 10;
  }
  // The explicit length of 6 keeps the embedded zero version and flag bytes, which a bare literal
  // would cut at the first zero.
  return std::string("ID3\x03\x00\x00", 6) + BigEndian32(frames.size(), 7) + frames + audio.substr(cbTag);
}

class CoverArtTest : public ::testing::Test {
 protected:
  // libvips must be initialised once before any Decode; a failed assertion here fails the whole
  // suite.
  static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("KVThumbnailExtractorNMDTest"), 0); }

  void SetUp() override {
    // Named by process id and test name so that tests and parallel runs never share files;
    // removing first clears what an aborted run with the same name left.
    m_dir = fs::temp_directory_path() /
            ("kv-nmd-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Returns the path so that written files can appear inline in the case tables.
  fs::path Write(const std::string& name, const std::string& data) {
    WriteFile(m_dir / name, data);
    return m_dir / name;
  }
  // One front-cover frame whose MIME type is "-->" and whose data is the link text; always named
  // linked.mp3, so each call replaces the last, and relative links resolve against m_dir.
  fs::path WriteLinked(const std::string& link) { return Write("linked.mp3", Mp3WithPictures({{"-->", 3, link}})); }

  fs::path m_dir;
};

TEST_F(CoverArtTest, DeliversThePictureOfTheFirstCategoryThatHasOne) {
  const struct {
    const char* file;
    KVTHUMBNAIL_EXTRACT_SOURCE eSource;
    SRgb colour;
  } kCases[] = {
      {"front.mp3", KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_DIRECT, kRed},
      {"back_only.mp3", KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_DIRECT, kGreen},
      // Other, leaflet and back pictures in that order: back comes first.
      {"several_types.mp3", KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_DIRECT, kGreen},
      {"booklet_other.mp3", KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_DIRECT, kBlue},
      {"front.m4a", KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_DIRECT, kRed},
      {"front.flac", KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_DIRECT, kRed},
      {"front.ogg", KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_DIRECT, kRed},
      {"front.opus", KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_DIRECT, kRed},
      {"front.wma", KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_DIRECT, kRed},
      // "-->" with a name relative to the audio file's folder.
      {"link_existing.mp3", KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_URI, kMagenta},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    const SResult result = Extract(kFixtures / c.file);
    ASSERT_EQ(result.hr, S_OK);
    EXPECT_EQ(result.eSource, c.eSource);
    ASSERT_TRUE(result.pStream);
    const SPicture picture = Decode(result.Bytes());
    // The picture must be scaled so that its longer side is exactly the default 64.
    EXPECT_EQ(std::max(picture.width, picture.height), 64);
    ExpectColour(picture.centre, c.colour);
  }
}

// With bAllowSmaller the 160x120 cover is not enlarged to 256, while 48 shrinks it to 48x36, so
// only the width is checked.
TEST_F(CoverArtTest, HandsSizeFormatAndAllowSmallerToTheImageExtractor) {
  const std::wstring uri = (kFixtures / "front.mp3").wstring();
  // The 160x120 cover fits 256 and is kept as it is.
  const SResult png = Extract(uri, 256, KVIMAGE_EXPORT_PNG, true);
  ASSERT_EQ(png.hr, S_OK);
  const std::string pngBytes = png.Bytes();
  // The PNG signature and, below, the JPEG start-of-image marker show that the requested format
  // was honoured.
  EXPECT_EQ(pngBytes.substr(0, 4), "\x89PNG");
  const SPicture kept = Decode(pngBytes);
  EXPECT_EQ(kept.width, 160);
  EXPECT_EQ(kept.height, 120);

  const SResult jpeg = Extract(uri, 48, KVIMAGE_EXPORT_JPEG, true);
  ASSERT_EQ(jpeg.hr, S_OK);
  const std::string jpegBytes = jpeg.Bytes();
  EXPECT_EQ(jpegBytes.substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(Decode(jpegBytes).width, 48);
}

TEST_F(CoverArtTest, FailsWithoutAUsablePicture) {
  const std::string front = ReadFile(kFixtures / "front.mp3");
  const size_t apic = front.find("APIC");
  ASSERT_NE(apic, std::string::npos);
  const struct {
    const char* name;
    fs::path path;
  } kCases[] = {
      {"no picture", kFixtures / "no_art.mp3"},
      {"zero bytes", Write("empty.mp3", "")},
      {"cut inside the picture", Write("cut.mp3", front.substr(0, apic + 40))},
      {"not audio", Write("noise.mp3", std::string(4096, '\x5A'))},
      {"FLAC picture block longer than the file", kFixtures / "overclaim.flac"},
      {"APIC frame longer than the file", kFixtures / "overclaim.mp3"},
      {"missing file", m_dir / "missing.mp3"},
      {"directory", m_dir},
      {"link to a missing file", kFixtures / "link_missing.mp3"},
      {"link to a directory", kFixtures / "link_directory.mp3"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const SResult result = Extract(c.path);
    EXPECT_TRUE(FAILED(result.hr)) << std::hex << result.hr;
    EXPECT_FALSE(result.pStream);
    EXPECT_EQ(result.eSource, KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN);
  }
  // Nothing to convert is E_FAIL itself.
  EXPECT_EQ(Extract(kFixtures / "no_art.mp3").hr, E_FAIL);
}

TEST_F(CoverArtTest, FollowsLinkedPicturesOnlyToLocalFiles) {
  const fs::path cover = kFixtures / "linked_cover.jpg";
  for (const std::string& link : {cover.string(), "file://" + cover.string(), "file://localhost" + cover.string()}) {
    SCOPED_TRACE(link);
    const SResult result = Extract(WriteLinked(link));
    ASSERT_EQ(result.hr, S_OK);
    EXPECT_EQ(result.eSource, KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_URI);
    ExpectColour(Decode(result.Bytes()).centre, kMagenta);
  }

  ASSERT_EQ(::mkfifo((m_dir / "fifo.jpg").c_str(), 0600), 0);
  const struct {
    std::string link;
    HRESULT hr;
  } kRefused[] = {
      {"", KV_E_INVALID_URI},
      {"http://127.0.0.1:9/cover.jpg", E_ACCESSDENIED},
      {"file://otherhost/cover.jpg", E_ACCESSDENIED},
      // A FIFO is refused at once instead of waiting for a writer.
      {"fifo.jpg", 0},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.link);
    const SResult result = Extract(WriteLinked(c.link));
    EXPECT_TRUE(FAILED(result.hr));
    // An hr of 0 in the table means only that the call fails, not with which code.
    if (c.hr) {
      EXPECT_EQ(result.hr, c.hr);
    }
    EXPECT_FALSE(result.pStream);
  }
}

TEST_F(CoverArtTest, EmptyPictureFallsThroughButABrokenOneEndsTheSearch) {
  // The back cover is real JPEG data, embedded this time instead of linked.
  const std::string back = ReadFile(kFixtures / "linked_cover.jpg");
  const SResult empty = Extract(Write("empty_front.mp3", Mp3WithPictures({{"image/jpeg", 3, ""},
                                                                          {"image/jpeg", 4, back}})));
  ASSERT_EQ(empty.hr, S_OK);
  ExpectColour(Decode(empty.Bytes()).centre, kMagenta);

  const SResult broken = Extract(Write("broken_front.mp3", Mp3WithPictures({{"image/jpeg", 3, "not a picture"},
                                                                            {"image/jpeg", 4, back}})));
  // The undecodable front cover ends the search, although the back cover would decode.
  EXPECT_TRUE(FAILED(broken.hr));
  EXPECT_FALSE(broken.pStream);
}

// Cover art is decoded as raster pictures only: a PDF or an SVG in the tag,
// or linked beside the file, is refused as an undecodable picture is, whatever
// MIME type it claims.
TEST_F(CoverArtTest, DocumentAndVectorCoversAreRefused) {
  const struct {
    const char* name;
    const char* mimeType;
    std::string data;
  } kCases[] = {
      {"pdf", "application/pdf", VectorTest::MinimalPdf()},
      {"pdf as jpeg", "image/jpeg", VectorTest::MinimalPdf()},
      {"svg", "image/svg+xml", VectorTest::BlueSquareSvg()},
      {"svg as png", "image/png", VectorTest::BlueSquareSvg()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The same file name is rewritten for each case.
    const SResult result = Extract(Write("cover.mp3", Mp3WithPictures({{c.mimeType, 3, c.data}})));
    EXPECT_TRUE(FAILED(result.hr)) << std::hex << result.hr;
    EXPECT_FALSE(result.pStream);
  }
  for (const std::string& data : {VectorTest::MinimalPdf(), VectorTest::BlueSquareSvg()}) {
    // The linked file is named cover.jpg and sits beside nothing else; its extension does not make
    // the PDF or SVG accepted.
    const SResult linked = Extract(WriteLinked(Write("cover.jpg", data).string()));
    EXPECT_TRUE(FAILED(linked.hr)) << std::hex << linked.hr;
    EXPECT_FALSE(linked.pStream);
  }
}

TEST_F(CoverArtTest, CoverArtNeverKeepsTransparency) {
  // A half-transparent 32x32 PNG as the front cover.
  VipsImage* pImage = nullptr;
  // Four bands are saved by libvips as a PNG with an alpha channel.
  ASSERT_EQ(vips_black(&pImage, 32, 32, "bands", 4, nullptr), 0);
  void* pPng = nullptr;
  size_t cbPng = 0;
  ASSERT_EQ(vips_pngsave_buffer(pImage, &pPng, &cbPng, nullptr), 0);
  const std::string png(static_cast<const char*>(pPng), cbPng);
  g_free(pPng);
  g_object_unref(pImage);

  const SResult result = Extract(Write("alpha.mp3", Mp3WithPictures({{"image/png", 3, png}})));
  ASSERT_EQ(result.hr, S_OK);
  const std::string bytes = result.Bytes();
  // Decoded here directly, since SPicture keeps no band count.
  VipsImage* pThumbnail = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr);
  ASSERT_TRUE(pThumbnail);
  EXPECT_FALSE(vips_image_hasalpha(pThumbnail));
  g_object_unref(pThumbnail);
}

TEST_F(CoverArtTest, RejectsBadArguments) {
  const MetaData::CMediaTypeInfo mediaType;
  CComBSTR uri((kFixtures / "front.mp3").wstring());
  CComBSTR empty(L"");
  KVTHUMBNAIL_EXTRACT_SOURCE eSource = KVTHUMBNAIL_EXTRACT_SOURCE_SHELL;
  // A non-null dummy that is never dereferenced; finding nullptr afterwards shows the extractor
  // clears the out pointer on failure, just as eSource is reset from SHELL to UNKNOWN.
  IStream* pStream = reinterpret_cast<IStream*>(&eSource);
  const auto call = [&](BSTR bstr, const MetaData::CMediaTypeInfo* pType, KVTHUMBNAIL_EXTRACT_SOURCE* pe,
                        IStream** pp) {
    return CKVThumbnailExtractorNMD::ExtractThumbnail(bstr, pType, 64, 1.0, false, KVIMAGE_EXPORT_PNG, pe, pp);
  };
  EXPECT_EQ(call(nullptr, &mediaType, &eSource, &pStream), KV_E_INVALID_URI);
  EXPECT_EQ(pStream, nullptr);
  EXPECT_EQ(eSource, KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN);
  // An empty BSTR is refused like a null one.
  EXPECT_EQ(call(empty, &mediaType, &eSource, &pStream), KV_E_INVALID_URI);
  EXPECT_EQ(call(uri, nullptr, &eSource, &pStream), E_POINTER);
  EXPECT_EQ(call(uri, &mediaType, nullptr, &pStream), E_POINTER);
  EXPECT_EQ(call(uri, &mediaType, &eSource, nullptr), E_POINTER);
}

}  // namespace
