// A process that asks for a number of decoder threads through
// KV_DECODER_THREADS gets it in the libav decoders of its graphs. The
// variable is read once per process, so this program sets it before main:
// no graph can come first.
#include <gtest/gtest.h>

#include <cstdlib>

#include "LibavDecoderProbe.h"
#include "VideoGraph.h"
#include "platform/dshow/graph/DecoderThreads.h"

namespace {

const bool g_bThreadsAsked = [] { return setenv("KV_DECODER_THREADS", "3", 1) == 0; }();

TEST(DecoderThreads, ValuesAreReadAsLibvipsReadsItsConcurrency) {
  const struct {
    const char* value;
    int threads;  // 0: none asked for
  } cases[] = {
      {"2", 2},   {"1", 1},   {"16", 16},   {" 4", 4},   {"3x", 3},   {"2147483647", 2147483647},
      {"0", 0},   {"", 0},    {"x", 0},     {"-1", 0},   {"-0", 0},   {"2147483648", 0},
      {"99999999999999999999", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseDecoderThreads(c.value).value_or(0), c.threads) << '"' << c.value << '"';
  EXPECT_FALSE(ParseDecoderThreads(nullptr));
}

TEST(DecoderThreads, LibavDecoderGetsTheNumberTheProcessAskedFor) {
  ASSERT_TRUE(g_bThreadsAsked);
  VideoGraph graph;
  ASSERT_EQ(graph.Build(VideoPath("start_black.mp4"), CLSID_TarnMP4Splitter), S_OK);
  EXPECT_EQ(LibavDecoderMaxThreads(graph.pGraph), 3);
  graph.Clear();
}

}  // namespace
