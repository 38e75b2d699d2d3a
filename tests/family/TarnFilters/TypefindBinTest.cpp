// The typefind bin plugs its parser from typefind's streaming thread while
// the pipeline may still be changing state on the thread that started it.
#include <gtest/gtest.h>
#include <gst/gst.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "family/TarnFilters/TypefindBin.h"
#include "fixtures/videos/TestVideos.h"

namespace {

// Holds the starting thread just after typefind has started, so that
// typefind's thread plugs while the bin is still going through its children.
GstBusSyncReply OnMessage(GstBus*, GstMessage* pMessage, gpointer) {
  if (GST_MESSAGE_TYPE(pMessage) != GST_MESSAGE_STATE_CHANGED) return GST_BUS_PASS;
  if (std::strcmp(G_OBJECT_TYPE_NAME(GST_MESSAGE_SRC(pMessage)), "GstTypeFindElement") != 0) return GST_BUS_PASS;
  GstState eNew = GST_STATE_VOID_PENDING;
  gst_message_parse_state_changed(pMessage, nullptr, &eNew, nullptr);
  if (eNew == GST_STATE_PAUSED) g_usleep(100 * 1000);
  return GST_BUS_PASS;
}

// Holds typefind's thread once the parser is in the bin and linked, so that
// the starting thread comes upon the new element before the plugging ends.
void OnLinked(GstPad*, GstPad*, gpointer) { g_usleep(300 * 1000); }

void HoldTypefindOnceLinked(GstElement* pBin) {
  GstIterator* it = gst_bin_iterate_elements(GST_BIN(pBin));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    GstElement* pElement = GST_ELEMENT(g_value_get_object(&item));
    if (GstPad* pSrc = gst_element_get_static_pad(pElement, "src")) {
      g_signal_connect(pSrc, "linked", G_CALLBACK(&OnLinked), nullptr);
      gst_object_unref(pSrc);
    }
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
}

// filesrc ! typefind bin, started and stopped; the source answers in pull
// mode, so the parser pulls through typefind as soon as it is active.
// Returns the number of elements in the bin once paused: typefind and the
// element it plugged.
guint StartAndStop(const std::string& strPath) {
  GstElement* pPipeline = gst_pipeline_new(nullptr);
  GstElement* pSource = gst_element_factory_make("filesrc", nullptr);
  GstElement* pBin = CreateTypefindBin({});
  g_object_set(pSource, "location", strPath.c_str(), nullptr);
  gst_bin_add_many(GST_BIN(pPipeline), pSource, pBin, nullptr);
  gst_element_link(pSource, pBin);
  GstBus* pBus = gst_element_get_bus(pPipeline);
  gst_bus_set_sync_handler(pBus, &OnMessage, nullptr, nullptr);
  gst_object_unref(pBus);
  HoldTypefindOnceLinked(pBin);
  gst_element_set_state(pPipeline, GST_STATE_PAUSED);
  gst_element_get_state(pPipeline, nullptr, nullptr, 5 * GST_SECOND);
  for (int i = 0; i < 50 && GST_BIN(pBin)->numchildren < 2; ++i) g_usleep(100 * 1000);
  const guint nChildren = GST_BIN(pBin)->numchildren;
  gst_element_set_state(pPipeline, GST_STATE_NULL);
  gst_object_unref(pPipeline);
  return nChildren;
}

TEST(TypefindBin, PlugsWhileThePipelineStartsWithoutDeadlock) {
  gst_init(nullptr, nullptr);
  const std::string strDir = TestVideoFolder();
  ASSERT_FALSE(strDir.empty());
  std::promise<std::string> done;
  std::thread([&done, strDir] {
    StartAndStop(strDir + "/raw.h264");  // loads the typefinders and parsers
    std::string strUnplugged;
    for (const char* name : {"raw.h264", "hevc.mkv"})
      if (StartAndStop(strDir + "/" + name) != 2) strUnplugged += std::string(" ") + name;
    done.set_value(strUnplugged);
  }).detach();
  std::future<std::string> result = done.get_future();
  if (result.wait_for(std::chrono::seconds(60)) == std::future_status::ready) {
    EXPECT_EQ(result.get(), "") << "nothing plugged for these";
    return;
  }
  // A deadlocked thread cannot be joined: report and leave at once.
  std::fprintf(stderr, "the typefind bin deadlocked while the pipeline started\n");
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace
