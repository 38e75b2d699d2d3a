/*
 * Tests MetaData's sniffing of real fixture files and its text helpers. CreateMediaTypeFromUri
 * writes a textual type of the form "CONTAINER.X{STREAM,...}" into its out-string. For content it
 * cannot read it writes an empty string, and for a null URI it leaves the string as it was.
 * GetObjectMediaType gives an empty record for URIs that are not files. IsSameMimeType compares
 * MIME types across aliases, letter case and parameters, and CMyUniqueStringContainer keeps the
 * first occurrence of each distinct string.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Helper/KVPCMetadataHelper.h"
#include "Helper/MyUniqueStringContainer.h"

namespace {

// The media made by tests/family/RoRezuVezo/make_fixtures.sh at build time.
std::wstring Fixture(const char* pszName) {
  // Fixtures lie beside the build's bin directory. weakly_canonical resolves the ".." even for a
  // file that does not exist, such as no-such-file.mp3, so every test gets an absolute path.
  const std::filesystem::path path = std::filesystem::path(KV_BIN_DIR) / ".." / "fixtures" / "RoRezuVezo" / pszName;
  return std::filesystem::weakly_canonical(path).wstring();
}

std::wstring MediaTypeOf(const std::wstring& strUri) {
  // Seeded with "previous" so a test can tell a call that wrote "" from a call that wrote nothing.
  std::wstring strText = L"previous";
  MetaData::CreateMediaTypeFromUri(strUri.c_str(), strText);
  return strText;
}

// Each wide character becomes one char, so only ASCII text comes out unchanged; it is used only to
// make failure messages readable.
std::string Narrow(const std::wstring& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(CreateMediaTypeFromUri, TextualMediaTypesOfRealFiles) {
  struct SCase {
    const char* pszFile;
    const wchar_t* pszExpected;
  } const cases[] = {
      {"photo.jpg", L"CONTAINER.JPEG{IMAGE.JPEG}"},
      {"photo.png", L"CONTAINER.PNG{IMAGE.PNG}"},
      {"photo.gif", L"CONTAINER.GIF{IMAGE.GIF}"},
      {"photo.bmp", L"CONTAINER.BMP{IMAGE.BMP}"},
      {"photo.tif", L"CONTAINER.TIFF{IMAGE.TIFF}"},
      {"photo.webp", L"CONTAINER.WEBP{IMAGE.WEBP}"},
      {"tone.mp3", L"CONTAINER.MP3{AUDIO.MPEG1_L3}"},
      {"tone22k.mp3", L"CONTAINER.MP3{AUDIO.MPEG2_L3}"},
      {"ffcover.mp3", L"CONTAINER.MP3{AUDIO.MPEG1_L3}"},  // the attached cover is no stream
      {"bigcover.mp3", L"CONTAINER.MP3{AUDIO.MPEG1_L3}"},  // a tag longer than the sniffed head
      {"tone.mp2", L"CONTAINER.MP2{AUDIO.MPEG1_L2}"},
      {"tone.aac", L"CONTAINER.AAC_ADTS{AUDIO.AAC}"},
      {"tone.ac3", L"CONTAINER.AC3{AUDIO.AC3}"},
      {"tone.wav", L"CONTAINER.WAVE{AUDIO.PCM}"},
      {"tone.aiff", L"CONTAINER.AIFF{AUDIO.PCM}"},
      {"picture.flac", L"CONTAINER.FLAC{AUDIO.FLAC}"},
      {"picture.ogg", L"CONTAINER.OGG{AUDIO.VORBIS}"},
      {"picture.opus", L"CONTAINER.OGG{AUDIO.OPUS}"},
      {"picture.wma", L"CONTAINER.ASF{AUDIO.WMA2}"},
      {"covr.m4a", L"CONTAINER.MPEG4{AUDIO.AAC}"},
      {"slideshow.m4a", L"CONTAINER.MPEG4{AUDIO.AAC,SLIDESHOW.MJPEG}"},
      {"clip.mp4", L"CONTAINER.MPEG4{VIDEO.H264}"},
      {"clip_av.mp4", L"CONTAINER.MPEG4{VIDEO.H264,AUDIO.AAC}"},
      {"clip.mov", L"CONTAINER.MOV{VIDEO.H264}"},
      {"clip.3gp", L"CONTAINER.3GPP{VIDEO.H263}"},
      {"clip.avi", L"CONTAINER.AVI{VIDEO.MJPEG}"},
      {"clip.mkv", L"CONTAINER.MATROSKA{VIDEO.H264}"},
      {"clip.webm", L"CONTAINER.MATROSKA{VIDEO.VP8}"},
      {"clip.ts", L"CONTAINER.MPEG2_TS{VIDEO.H264}"},
      {"clip.m2ts", L"CONTAINER.MPEG2_TTS{VIDEO.H264}"},
      {"clip.mpg", L"CONTAINER.MPEG2_PS{VIDEO.MPEG2}"},
      {"clip_mpeg1.mpg", L"CONTAINER.MPEG1{VIDEO.MPEG1}"},
      {"clip.flv", L"CONTAINER.FLV{VIDEO.FLV1}"},
      {"clip.ogv", L"CONTAINER.OGG{VIDEO.THEORA}"},
      {"clip.wmv", L"CONTAINER.ASF{VIDEO.WMV2,AUDIO.WMA2}"},
      {"clip.h264", L"CONTAINER.H264{VIDEO.H264}"},
  };
  for (const SCase& c : cases) EXPECT_EQ(Narrow(MediaTypeOf(Fixture(c.pszFile))), Narrow(c.pszExpected)) << c.pszFile;
}

TEST(CreateMediaTypeFromUri, FileUrisWorkLikePaths) {
  EXPECT_EQ(MediaTypeOf(L"file://" + Fixture("tone.mp3")), L"CONTAINER.MP3{AUDIO.MPEG1_L3}");
}

TEST(CreateMediaTypeFromUri, ContainersOutsideTheVocabularyAreUnknown) {
  // A known stream inside a container that is not in the vocabulary keeps its stream type, while
  // the container becomes UNKNOWN; an image format that is not known becomes IMAGE.UNKNOWN.
  EXPECT_EQ(MediaTypeOf(Fixture("tone.au")), L"CONTAINER.UNKNOWN{AUDIO.PCM}");
  EXPECT_EQ(MediaTypeOf(Fixture("photo.ppm")), L"CONTAINER.UNKNOWN{IMAGE.UNKNOWN}");
}

TEST(CreateMediaTypeFromUri, AContainerWithoutStreamsGivesEmptyBraces) {
  // An MP4 holding only a subtitle track.
  EXPECT_EQ(MediaTypeOf(Fixture("subtitles.mp4")), L"CONTAINER.MPEG4{}");
}

TEST(CreateMediaTypeFromUri, UnreadableContentGivesNoText) {
  // Random, empty, truncated, null-packet and missing files all overwrite "previous" with "".
  for (const char* pszFile : {"random.bin", "empty.bin", "truncated.mp4", "nullpackets.ts", "no-such-file.mp3"})
    EXPECT_EQ(MediaTypeOf(Fixture(pszFile)), L"") << pszFile;
  std::wstring strText = L"untouched";
  MetaData::CreateMediaTypeFromUri(nullptr, strText);
  EXPECT_EQ(strText, L"untouched");
}

TEST(GetObjectMediaType, NonFileUrisGiveAnEmptyRecord) {
  // An http URI, another scheme and the empty string all give an empty container and no streams,
  // as does null below.
  for (const wchar_t* pszUri : {L"http://example.invalid/a.mp3", L"vuda://library/42", L""}) {
    const MetaData::CMediaTypeInfo mediaType = MetaData::GetObjectMediaType(pszUri);
    EXPECT_EQ(mediaType.GetContainerFormat(), L"");
    EXPECT_EQ(mediaType.GetStreamCount(), 0);
  }
  EXPECT_EQ(MetaData::GetObjectMediaType(nullptr).GetStreamCount(), 0);
}

TEST(IsSameMimeType, AliasesCaseAndParameters) {
  struct SCase {
    const wchar_t* pszFirst;
    const wchar_t* pszSecond;
    bool bSame;
  } const cases[] = {
      {L"audio/mpeg", L"audio/mpeg", true},   {L"Audio/MPEG", L"audio/mpeg", true},
      {L"audio/mp3", L"audio/mpeg", true},    {L"video/x-msvideo", L"video/avi", true},
      {L"audio/x-wav", L"audio/wav", true},   {L"audio/x-hx-aac-adts", L"audio/x-aac", true},
      {L"audio/ogg", L"application/ogg", true}, {L"audio/mpeg; rate=44100", L"audio/mpeg", true},
      {L"audio/mpeg", L"audio/mp4", false},   {L"video/mp4", L"video/quicktime", false},
      {L"", L"", true},                       {nullptr, L"", true},
      {L"", L"audio/mpeg", false},            {nullptr, L"audio/mpeg", false},
  };
  for (const SCase& c : cases) {
    // A null pointer is printed as "<null>", because Narrow would need a real string.
    EXPECT_EQ(MetaData::IsSameMimeType(c.pszFirst, c.pszSecond), c.bSame)
        << (c.pszFirst ? Narrow(c.pszFirst) : "<null>") << " / " << (c.pszSecond ? Narrow(c.pszSecond) : "<null>");
  }
}

TEST(MyUniqueStringContainer, KeepsDistinctStringsInOrder) {
  MetaData::CMyUniqueStringContainer keys;
  keys.Add(L"b");
  keys.Add(L"a");
  // A second "b" keeps its first position, and null is ignored, so two strings remain.
  keys.Add(L"b");
  keys.Add(nullptr);
  ASSERT_EQ(keys.GetCount(), 2u);
  EXPECT_STREQ(keys.GetAt(0), L"b");
  EXPECT_STREQ(keys.GetAt(1), L"a");
  // An index past the end gives null rather than failing.
  EXPECT_EQ(keys.GetAt(2), nullptr);
  EXPECT_TRUE(keys.Contains(L"a"));
  // Contains compares with case and is false for null.
  EXPECT_FALSE(keys.Contains(L"A"));
  EXPECT_FALSE(keys.Contains(nullptr));
}
