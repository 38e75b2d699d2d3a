// The video frame grab end to end: real videos made by the fixture script,
// the media type as the metadata library detects it, the graph of the
// DirectShow and family modules on GStreamer, and the frame that comes out.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GDIPlusHelper.h"
#include "Helper/KVPCMetadataHelper.h"
#include "KVThumbnailExtractorDirectShow.h"
#include "KVThumbnailIconExtractor.h"
#include "ThumbnailGen/BitmapGrabber.h"
#include "ThumbnailGen/FrameBars.h"
#include "Toolkit/KVFoundation/KVFStreams.h"
#include "fixtures/videos/TestVideos.h"
#include "platform/com/Com.h"
#include "platform/gdiplus/GdiPlus.h"

namespace {

namespace fs = std::filesystem;

// A picture's pixels as a top-down 32-bit frame (B, G, R, unused).
struct SFrame {
  LONG lWidth = 0;
  LONG lHeight = 0;
  std::vector<BYTE> pixels;

  BITMAPINFOHEADER Header() const {
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = lWidth;
    bih.biHeight = -lHeight;
    bih.biBitCount = 32;
    return bih;
  }
  bool IsVaried() const { return CBitmapGrabber::HasMinColorVariation(5.0, Header(), pixels.data()); }
  // Whether the picture inside the frame's black bars varies.
  bool PictureIsVaried() const {
    const BITMAPINFOHEADER bih = Header();
    const RECT rc = FrameBars::FindPicture(bih, pixels.data());
    BITMAPINFOHEADER bihPicture{};
    const std::vector<BYTE> picture = FrameBars::CopyPicture(bih, pixels.data(), rc, bihPicture);
    return CBitmapGrabber::HasMinColorVariation(5.0, bihPicture, picture.data());
  }
  double MeanBrightness(LONG lTop, LONG lBottom) const {
    double dSum = 0;
    for (LONG y = lTop; y < lBottom; ++y)
      for (LONG x = 0; x < lWidth; ++x)
        for (int c = 0; c < 3; ++c) dSum += pixels[(static_cast<size_t>(y) * lWidth + x) * 4 + c];
    return dSum / (3.0 * lWidth * (lBottom - lTop));
  }
};

// Decodes a picture through its BMP encoding (24-bit, bottom-up rows).
SFrame FrameOf(Gdiplus::Image* pImage) {
  SFrame frame;
  CLSID clsidBmp{};
  CComPtr<IStream> pStream;
  if (FAILED(GDIPlusHelper::CGDIPlus::GetEncoderClsid(L"image/bmp", &clsidBmp)) ||
      FAILED(KVFCreateMemoryStream(nullptr, 0, &pStream)) || pImage->Save(pStream, &clsidBmp) != Gdiplus::Ok)
    return frame;
  STATSTG stat{};
  pStream->Stat(&stat, STATFLAG_NONAME);
  std::vector<BYTE> bmp(static_cast<size_t>(stat.cbSize.QuadPart));
  LARGE_INTEGER zero{};
  pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG cbRead = 0;
  pStream->Read(bmp.data(), static_cast<ULONG>(bmp.size()), &cbRead);
  const auto read32 = [&](size_t offset) { return *reinterpret_cast<const int32_t*>(&bmp[offset]); };
  frame.lWidth = read32(18);
  frame.lHeight = std::abs(read32(22));
  const bool bBottomUp = read32(22) > 0;
  const size_t cbRow = (static_cast<size_t>(frame.lWidth) * 3 + 3) & ~size_t{3};
  frame.pixels.resize(static_cast<size_t>(frame.lWidth) * frame.lHeight * 4);
  for (LONG y = 0; y < frame.lHeight; ++y) {
    const BYTE* pRow = &bmp[read32(10) + cbRow * (bBottomUp ? frame.lHeight - 1 - y : y)];
    for (LONG x = 0; x < frame.lWidth; ++x)
      for (int c = 0; c < 3; ++c) frame.pixels[(static_cast<size_t>(y) * frame.lWidth + x) * 4 + c] = pRow[x * 3 + c];
  }
  return frame;
}

bool IsMapped(const char* pszName) {
  std::ifstream maps("/proc/self/maps");
  const std::string text{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
  return text.find(pszName) != std::string::npos;
}

// A photo goes through the image library only: the video engine and
// GStreamer stay out of the process.
// Defined first, so that it runs before any grab of this process has loaded
// the engine; the child is forked while the process has no other threads.
TEST(PhotoExtraction, DoesNotMapGStreamer) {
  if (IsMapped("libgstreamer")) GTEST_SKIP() << "the engine is loaded already; run this test on its own";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    CComObject<CKVThumbnailIconExtractor>* pExtractor = nullptr;
    if (FAILED(CComObject<CKVThumbnailIconExtractor>::CreateInstance(&pExtractor))) _exit(2);
    CComPtr<CComObject<CKVThumbnailIconExtractor>> holder(pExtractor);
    CComBSTR bstrUri(fs::path(KV_SOURCE_DIR "/samples/sample-photo.jpg").wstring());
    CComPtr<IStream> pStream;
    if (FAILED(pExtractor->ExtractThumbnail(bstrUri, nullptr, 128, 0, &pStream))) _exit(3);
    _exit(!IsMapped("libgstreamer") && !IsMapped("libTarnFilters") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

class VideoGrabTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = TestVideoFolder();
    ASSERT_FALSE(s_dir.empty());
  }

  static std::wstring Path(const char* name) { return (s_dir / name).wstring(); }

  static MetaData::CMediaTypeInfo MediaTypeOf(const std::wstring& strPath) {
    std::wstring strText;
    MetaData::CreateMediaTypeFromUri(strPath.c_str(), strText);
    MetaData::CMediaTypeInfo mediaType;
    mediaType.FromString(strText.c_str());
    return mediaType;
  }

  // The frame of the named fixture, or an empty frame.
  KVExtractStatus Grab(const char* name, LONG lSize, SFrame& frame) {
    const std::wstring strPath = Path(name);
    KVTHUMBNAIL_EXTRACT_SOURCE eSource = KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN;
    KVPicturePtr picture;
    const KVExtractStatus eStatus =
        CKVThumbnailExtractorDirectShow().ExtractThumbnail(strPath, MediaTypeOf(strPath), lSize, &eSource, picture);
    if (eStatus == KVExtractStatusSucceeded) {
      EXPECT_EQ(eSource, KVTHUMBNAIL_EXTRACT_SOURCE_ORIGINAL);
      frame = FrameOf(picture.get());
    }
    return eStatus;
  }

  GDIPlusHelper::CGDIPlus m_gdiplus;
  static fs::path s_dir;
};

fs::path VideoGrabTest::s_dir;

TEST_F(VideoGrabTest, EveryContainerGivesAPictureOfTheVideo) {
  for (const char* name : {"vp9.mkv", "vp8.webm", "mjpeg.avi", "mpeg4.avi", "h264.ts", "mpeg2.mpg", "mpeg1.mpg",
                           "flv1.flv", "theora.ogv", "wmv2.wmv", "h263.3gp", "dv.dv", "hevc.mkv", "h264.mov",
                           "av1.mkv", "late_start.ts", "raw.h264", "raw.h265", "one_frame.mp4", "one_flat_frame.mp4",
                           "all_black.mp4", "letterbox.mp4", "pillarbox.mp4"}) {
    SCOPED_TRACE(name);
    SFrame frame;
    ASSERT_EQ(Grab(name, 0, frame), KVExtractStatusSucceeded);
    EXPECT_TRUE(frame.PictureIsVaried() || std::string(name).find("flat") != std::string::npos ||
                std::string(name) == "all_black.mp4");
  }
}

// The black start is rejected and a frame from the pattern comes out; a flat
// picture inside letterbox bars is rejected too, though the bars make the
// whole frame look varied.
TEST_F(VideoGrabTest, UniformStartsAreSkipped) {
  for (const char* name : {"start_black.mp4", "flat_letterbox_start.mp4"}) {
    SCOPED_TRACE(name);
    SFrame frame;
    ASSERT_EQ(Grab(name, 0, frame), KVExtractStatusSucceeded);
    EXPECT_TRUE(frame.PictureIsVaried());
  }
}

TEST_F(VideoGrabTest, DisplayShapeAndOrientation) {
  SFrame frame;
  ASSERT_EQ(Grab("anamorphic.mp4", 0, frame), KVExtractStatusSucceeded);
  EXPECT_EQ(frame.lWidth, 720);
  EXPECT_EQ(frame.lHeight, 405);
  ASSERT_EQ(Grab("rotated.mp4", 0, frame), KVExtractStatusSucceeded);
  EXPECT_EQ(frame.lWidth, 240);  // upright: portrait
  EXPECT_EQ(frame.lHeight, 320);
  ASSERT_EQ(Grab("letterbox.mp4", 0, frame), KVExtractStatusSucceeded);
  EXPECT_LT(frame.MeanBrightness(0, 20), 20.0);  // the bars are kept
}

TEST_F(VideoGrabTest, AudioOnlyAndBrokenFilesFailWithoutHanging) {
  for (const char* name : {"audio_only.m4a", "truncated.mp4"}) {
    SCOPED_TRACE(name);
    SFrame frame;
    Grab(name, 0, frame);  // whatever comes out, the call returns
  }
  SFrame frame;
  EXPECT_EQ(Grab("missing.mp4", 0, frame), KVExtractStatusFailed);
}

size_t ThreadCount() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

TEST_F(VideoGrabTest, ManyGrabsLeaveNoThreadsBehind) {
  SFrame frame;
  Grab("h264.mov", 0, frame);  // loads the engine, which keeps its own threads
  const size_t nThreads = ThreadCount();
  for (int i = 0; i < 5; ++i) Grab(i % 2 ? "h264.mov" : "h264.ts", 0, frame);
  // Streaming threads end shortly after their graph; give them that time.
  for (int i = 0; i < 50 && ThreadCount() > nThreads; ++i) usleep(100000);
  EXPECT_LE(ThreadCount(), nThreads);
}

}  // namespace
