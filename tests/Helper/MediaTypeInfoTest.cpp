/*
 * Tests CMediaTypeInfo, which FromString fills by parsing "container{stream,stream,...}" text and
 * ToString writes back out, along with the predicates that classify the parsed container and
 * streams. FromString takes the container from everything before the first '{' and the stream list
 * from the text after it, ending just before the last character. A refused text leaves the record
 * untouched. Copies are plain values that are independent of the original.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "Helper/MediaTypeInfo.h"

namespace {

using MetaData::CMediaTypeInfo;

// When FromString refuses a text, the test fails without stopping and names the text, and the
// record is returned anyway.
CMediaTypeInfo Parse(const std::wstring& strText) {
  CMediaTypeInfo info;
  EXPECT_TRUE(info.FromString(strText.c_str())) << std::string(strText.begin(), strText.end());
  return info;
}

TEST(MediaTypeInfo, FreshRecordIsEmpty) {
  const CMediaTypeInfo info;
  EXPECT_EQ(info.GetContainerFormat(), L"");
  EXPECT_EQ(info.GetStreamCount(), 0);
  // An index past the end reads as "".
  EXPECT_EQ(info.GetStream(0), L"");
  EXPECT_FALSE(info.IsAudio() || info.IsVideo() || info.IsImage() || info.HasSlideshowStream());
  // An empty record writes out as "{}": an empty container and no list.
  EXPECT_EQ(info.ToString(), L"{}");
}

TEST(MediaTypeInfo, FromStringSplitsTheStreamList) {
  struct SCase {
    const wchar_t* pszText;
    const wchar_t* pszContainer;
    std::vector<std::wstring> streams;
  };
  // Empty braces give one empty stream, not zero, and each comma adds one more ("{,,}" gives
  // three). Spaces stay part of the container, and the list stops before the last character even
  // when that character is not '}'.
  const SCase cases[] = {
      {L"CONTAINER.MPEG4{VIDEO.H264,AUDIO.AAC}", L"CONTAINER.MPEG4", {L"VIDEO.H264", L"AUDIO.AAC"}},
      {L"CONTAINER.MP3{}", L"CONTAINER.MP3", {L""}},
      {L"CONTAINER.X{,,}", L"CONTAINER.X", {L"", L"", L""}},
      {L"CONTAINER.X{A.B,,C.D}", L"CONTAINER.X", {L"A.B", L"", L"C.D"}},
      {L"{AUDIO.AAC}", L"", {L"AUDIO.AAC"}},
      // The list ends before the text's last character, whatever that is.
      {L"C{AUDIO.AAC}x", L"C", {L"AUDIO.AAC}"}},
      {L"C{a}b}", L"C", {L"a}b"}},
      {L" CONTAINER.ASF {VIDEO.WMV3}", L" CONTAINER.ASF ", {L"VIDEO.WMV3"}},
  };
  for (const SCase& c : cases) {
    const CMediaTypeInfo info = Parse(c.pszText);
    EXPECT_EQ(info.GetContainerFormat(), c.pszContainer);
    ASSERT_EQ(info.GetStreamCount(), static_cast<LONG>(c.streams.size()));
    for (size_t i = 0; i < c.streams.size(); ++i) EXPECT_EQ(info.GetStream(static_cast<ULONG>(i)), c.streams[i]);
    // One past the last index reads back as "".
    EXPECT_EQ(info.GetStream(static_cast<ULONG>(c.streams.size())), L"");
  }
}

TEST(MediaTypeInfo, RejectedTextLeavesTheRecordAsItWas) {
  CMediaTypeInfo info = Parse(L"CONTAINER.ASF{VIDEO.WMV3,AUDIO.WMA2}");
  // Texts without a '{', without a '}' after it, or with the two reversed are refused, and each
  // refusal keeps the earlier parse.
  for (const wchar_t* pszText : {L"CONTAINER.ASF", L"", L"CONTAINER.ASF}{", L"C}x", L"C{x", L"}{"}) {
    EXPECT_FALSE(info.FromString(pszText)) << pszText;
  }
  EXPECT_FALSE(info.FromString(nullptr));
  EXPECT_EQ(info.ToString(), L"CONTAINER.ASF{VIDEO.WMV3,AUDIO.WMA2}");
  // The container test still answers for the ASF text parsed first.
  EXPECT_TRUE(info.IsContainerASF());
}

TEST(MediaTypeInfo, TextualFormRoundTrips) {
  for (const wchar_t* pszText :
       {L"CONTAINER.MPEG4{VIDEO.H264,AUDIO.AAC}", L"CONTAINER.MP3{}", L"CONTAINER.X{,,}", L"{}",
        L"CONTAINER.UNKNOWN{IMAGE.JPEG}", L"CONTAINER.MOV{VIDEO.UNKNOWN,AUDIO.AAC,SLIDESHOW.UNKNOWN}"}) {
    CMediaTypeInfo info = Parse(pszText);
    // Writing the text back reproduces it exactly, including "{}" and three empty streams.
    EXPECT_EQ(info.ToString(), pszText);
    // The copy keeps its own text after the original is parsed again.
    const CMediaTypeInfo copy = info;  // a plain value
    info.FromString(L"C{}");
    EXPECT_EQ(copy.ToString(), pszText);
  }
}

struct SStreamTestCase {
  const wchar_t* pszText;
  bool bAudio, bVideo, bImage, bSlideshow, bASF, bMovOrMpeg4, bMpegAudio;
};

TEST(MediaTypeInfo, StreamAndContainerTests) {
  // Columns: audio, video, image, slideshow, ASF, MOV or MPEG-4, MPEG audio.
  const SStreamTestCase cases[] = {
      {L"CONTAINER.MP3{AUDIO.MPEG1_L3}", true, false, false, false, false, false, true},
      {L"CONTAINER.MP3{AUDIO.MPEG1_L3,AUDIO.MPEG1_L3}", true, false, false, false, false, false, false},
      {L"CONTAINER.MPEG4{AUDIO.AAC}", true, false, false, false, false, true, true},
      {L"CONTAINER.AAC_ADTS{AUDIO.AAC}", true, false, false, false, false, false, true},
      {L"CONTAINER.MPEG2_TS{AUDIO.MPEG25_L2}", true, false, false, false, false, false, true},
      {L"CONTAINER.MPEG2_PS{AUDIO.MPEG}", true, false, false, false, false, false, true},
      {L"CONTAINER.MOV{AUDIO.AAC}", true, false, false, false, false, true, false},
      {L"CONTAINER.MP3{AUDIO.MP3}", true, false, false, false, false, false, false},
      {L"CONTAINER.MP3{AUDIO.aac}", true, false, false, false, false, false, false},
      {L"CONTAINER.mp3{AUDIO.AAC}", true, false, false, false, false, false, false},
      {L"CONTAINER.MP3{audio.MPEG1_L3}", false, false, false, false, false, false, false},
      {L"CONTAINER.MP3{AUDIOX.MPEG1_L3}", false, false, false, false, false, false, false},
      {L"CONTAINER.MP3{AUDIO}", false, false, false, false, false, false, false},
      {L"CONTAINER.ASF{VIDEO.WMV3,AUDIO.WMA2}", false, true, false, false, true, false, false},
      {L"CONTAINER.asf{VIDEO.WMV3}", false, true, false, false, false, false, false},
      {L"CONTAINER.MPEG4{VIDEO.H264,SLIDESHOW.JPEG}", false, true, false, true, false, true, false},
      {L"CONTAINER.MPEG4{AUDIO.AAC,SLIDESHOW}", true, false, false, true, false, true, false},
      {L"CONTAINER.MPEG4{AUDIO.AAC,VIDEO.SLIDESHOW}", true, false, false, false, false, true, false},
      {L"CONTAINER.MPEG4{AUDIO.AAC,Slideshow.JPEG}", true, false, false, false, false, true, false},
      {L"CONTAINER.JPEG{IMAGE.JPEG}", false, false, true, false, false, false, false},
      {L"CONTAINER.MPEG4{}", false, false, false, false, false, true, false},
      {L"CONTAINER.MPEG4{,AUDIO.AAC}", false, false, false, false, false, true, false},
      {L"CONTAINER.MPEG4X{AUDIO.AAC}", true, false, false, false, false, false, false},
  };
  // The rows show that a stream's kind comes from its first stream, as a case-sensitive prefix
  // with a dot: "AUDIO." counts, "audio." and a bare "AUDIO" do not, and an empty first stream
  // makes every kind false. A slideshow stream is any stream that is exactly SLIDESHOW or starts
  // with "SLIDESHOW.". IsMpegAudio falls to false when a second stream is added or the container's
  // case changes.
  for (const SStreamTestCase& c : cases) {
    const CMediaTypeInfo info = Parse(c.pszText);
    // Narrowed one char per wide char, only for failure messages.
    const std::string strText(c.pszText, c.pszText + wcslen(c.pszText));
    EXPECT_EQ(info.IsAudio(), c.bAudio) << strText;
    EXPECT_EQ(info.IsVideo(), c.bVideo) << strText;
    EXPECT_EQ(info.IsImage(), c.bImage) << strText;
    EXPECT_EQ(info.HasSlideshowStream(), c.bSlideshow) << strText;
    EXPECT_EQ(info.IsContainerASF(), c.bASF) << strText;
    EXPECT_EQ(info.IsContainerMovOrMpeg4(), c.bMovOrMpeg4) << strText;
    EXPECT_EQ(info.IsMpegAudio(), c.bMpegAudio) << strText;
  }
}

}  // namespace
