// Whole graphs over real small files: each container and codec of the
// fixture script, decoded to RGB32 frames that arrive at a renderer of
// another kind with the right size and shape.
#include <gtest/gtest.h>

#include "VideoGraph.h"
#include "family/TarnFilters/TarnFilterInterfaces.h"

namespace {

// One row per fixture file: the splitter class that opens it, and the frame width, height and
// picture aspect ratio that the last recorded sample must carry.
struct PlaybackCase {
  const char* pszFile;
  const CLSID* pclsidSplitter;
  LONG lWidth, lHeight;
  DWORD dwAspectX, dwAspectY;
};

// Lets Google Test print a case by its file name in failure output.
std::ostream& operator<<(std::ostream& os, const PlaybackCase& c) { return os << c.pszFile; }

class GraphPlayback : public testing::TestWithParam<PlaybackCase> {};

TEST_P(GraphPlayback, FramesArriveAsRgb32OfTheRightShape) {
  const PlaybackCase& c = GetParam();
  // Fails with a clear reason when the fixture folder cannot be found, instead of failing later
  // inside Build.
  ASSERT_FALSE(VideoFolder().empty());
  VideoGraph graph;
  ASSERT_EQ(graph.Build(VideoPath(c.pszFile), *c.pclsidSplitter), S_OK);
  ASSERT_EQ(graph.Run(), S_OK);
  // At least two samples are waited for and only the last one is checked, so a first frame alone
  // is not enough to pass.
  ASSERT_TRUE(graph.pRenderer->WaitForSamples(2, 15000));
  graph.Stop();
  const ReceivedSample s = graph.pRenderer->Samples().back();
  EXPECT_EQ(s.lWidth, c.lWidth);
  EXPECT_EQ(s.lHeight, c.lHeight);
  // RGB32 uses 4 bytes per pixel with no row padding expected, so 320x240 must give 307200 bytes.
  // A cbData of -1, which the renderer records when a sample has no data pointer, fails here too.
  EXPECT_EQ(s.cbData, c.lWidth * c.lHeight * 4);
  EXPECT_EQ(s.dwAspectX, c.dwAspectX);
  EXPECT_EQ(s.dwAspectY, c.dwAspectY);
  graph.Clear();
}

// rotated.mp4 expects its width and height swapped (240x320, aspect 3:4). anamorphic.mp4 is
// 720x576 but expects 16:9, because the aspect is the picture's and not the pixel count's.
INSTANTIATE_TEST_SUITE_P(
    Containers, GraphPlayback,
    testing::Values(PlaybackCase{"start_black.mp4", &CLSID_TarnMP4Splitter, 320, 240, 4, 3},
                    PlaybackCase{"anamorphic.mp4", &CLSID_TarnMP4Splitter, 720, 576, 16, 9},
                    PlaybackCase{"rotated.mp4", &CLSID_TarnMP4Splitter, 240, 320, 3, 4},
                    PlaybackCase{"h264.mov", &CLSID_TarnMP4Splitter, 320, 240, 4, 3},
                    // GStreamer's H.263 decoder gives CIF its 12:11 pixels.
                    PlaybackCase{"h263.3gp", &CLSID_TarnMP4Splitter, 352, 288, 4, 3},
                    PlaybackCase{"vp9.mkv", &CLSID_TarnMKVSplitter, 320, 240, 4, 3},
                    PlaybackCase{"vp8.webm", &CLSID_TarnMKVSplitter, 320, 240, 4, 3},
                    PlaybackCase{"hevc.mkv", &CLSID_TarnMKVSplitter, 320, 240, 4, 3},
                    PlaybackCase{"mjpeg.avi", &CLSID_AviSplitter, 320, 240, 4, 3},
                    PlaybackCase{"mpeg4.avi", &CLSID_AviSplitter, 320, 240, 4, 3},
                    PlaybackCase{"h264.ts", &CLSID_TarnMPEG2Splitter, 320, 240, 4, 3},
                    PlaybackCase{"mpeg2.mpg", &CLSID_TarnMPEG2Splitter, 320, 240, 4, 3},
                    PlaybackCase{"mpeg1.mpg", &CLSID_TarnMPEG2Splitter, 320, 240, 4, 3},
                    PlaybackCase{"flv1.flv", &CLSID_TarnFLVSplitter, 320, 240, 4, 3},
                    PlaybackCase{"theora.ogv", &CLSID_TarnOggSplitter, 320, 240, 4, 3},
                    PlaybackCase{"raw.h264", &CLSID_TarnESParser, 320, 240, 4, 3},
                    PlaybackCase{"dv.dv", &CLSID_TarnESParser, 720, 576, 4, 3},
                    PlaybackCase{"wmv2.wmv", &CLSID_WMAsfReader, 320, 240, 4, 3}));

}  // namespace
