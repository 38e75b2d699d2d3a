#include "family/TarnFilters/TypefindBin.h"

#include <algorithm>

namespace {

struct BinContext {
  GstElement* pBin;  // not a reference: the context lives as long as the bin
  std::vector<std::string> candidates;
};

bool Takes(GstElementFactory* pFactory, GstCaps* pCaps) {
  return gst_element_factory_can_sink_any_caps(pFactory, pCaps);
}

// The factory to plug for the caps; null when none takes them.
GstElementFactory* ChooseFactory(const BinContext& ctx, GstCaps* pCaps) {
  for (const std::string& strName : ctx.candidates) {
    GstElementFactory* pFactory = gst_element_factory_find(strName.c_str());
    if (pFactory && Takes(pFactory, pCaps)) return pFactory;
    if (pFactory) gst_object_unref(pFactory);
  }
  if (!ctx.candidates.empty()) return nullptr;
  GList* pAll = gst_element_factory_list_get_elements(
      GST_ELEMENT_FACTORY_TYPE_PARSER | GST_ELEMENT_FACTORY_TYPE_DEMUXER, GST_RANK_MARGINAL);
  GList* pMatching = gst_element_factory_list_filter(pAll, pCaps, GST_PAD_SINK, FALSE);
  pMatching = g_list_sort(pMatching, gst_plugin_feature_rank_compare_func);
  GstElementFactory* pFactory = pMatching ? GST_ELEMENT_FACTORY(gst_object_ref(pMatching->data)) : nullptr;
  gst_plugin_feature_list_free(pMatching);
  gst_plugin_feature_list_free(pAll);
  return pFactory;
}

void Expose(GstElement* pBin, GstPad* pPad) {
  GstPad* pGhost = gst_ghost_pad_new(GST_OBJECT_NAME(pPad), pPad);
  gst_pad_set_active(pGhost, TRUE);
  gst_element_add_pad(pBin, pGhost);
}

void OnPadAdded(GstElement*, GstPad* pPad, gpointer pBin) {
  if (GST_PAD_DIRECTION(pPad) == GST_PAD_SRC) Expose(GST_ELEMENT(pBin), pPad);
}

void OnNoMorePads(GstElement*, gpointer pBin) { gst_element_no_more_pads(GST_ELEMENT(pBin)); }

bool HasSometimesOutputs(GstElementFactory* pFactory) {
  for (const GList* l = gst_element_factory_get_static_pad_templates(pFactory); l; l = l->next) {
    auto* pTemplate = static_cast<GstStaticPadTemplate*>(l->data);
    if (pTemplate->direction == GST_PAD_SRC && pTemplate->presence == GST_PAD_SOMETIMES) return true;
  }
  return false;
}

GstState TargetStateOf(GstElement* pBin) {
  GST_OBJECT_LOCK(pBin);
  const GstState eState = GST_STATE_TARGET(pBin);
  GST_OBJECT_UNLOCK(pBin);
  return eState;
}

// Runs on typefind's streaming thread, which holds typefind's stream lock.
// The bin may be changing state on another thread at the same time; if that
// thread took up the new element, it would hold the element's state lock
// while activating its input, which pauses typefind's task and so waits for
// the stream lock held here, while this thread waits for the element's state
// lock. So the element's state stays locked until this thread has brought it
// to the bin's target state; a change of the bin since then is followed.
void Plug(GstElement* pBin, GstElement* pTypefind, GstElementFactory* pFactory) {
  GstElement* pElement = gst_element_factory_create(pFactory, nullptr);
  if (!pElement) return;
  const bool bDynamic = HasSometimesOutputs(pFactory);
  gst_element_set_locked_state(pElement, TRUE);
  g_signal_connect(pElement, "pad-added", G_CALLBACK(&OnPadAdded), pBin);
  g_signal_connect(pElement, "no-more-pads", G_CALLBACK(&OnNoMorePads), pBin);
  gst_bin_add(GST_BIN(pBin), pElement);
  gst_element_link(pTypefind, pElement);
  if (!bDynamic) {
    GstIterator* it = gst_element_iterate_src_pads(pElement);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
      Expose(pBin, GST_PAD(g_value_get_object(&item)));
      g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
  }
  const GstState eTarget = TargetStateOf(pBin);
  gst_element_set_state(pElement, eTarget);
  gst_element_set_locked_state(pElement, FALSE);
  if (TargetStateOf(pBin) != eTarget) gst_element_sync_state_with_parent(pElement);
  if (!bDynamic) gst_element_no_more_pads(pBin);
}

void OnHaveType(GstElement* pTypefind, guint, GstCaps* pCaps, gpointer pContext) {
  auto* ctx = static_cast<BinContext*>(pContext);
  GstElementFactory* pFactory = ChooseFactory(*ctx, pCaps);
  if (!pFactory) {
    GST_ELEMENT_ERROR(ctx->pBin, STREAM, WRONG_TYPE, ("no parser takes this content"), (nullptr));
    return;
  }
  Plug(ctx->pBin, pTypefind, pFactory);
  gst_object_unref(pFactory);
}

// typefind hands a scheduling query on its output to its upstream peer
// whatever mode its input runs in. Once its input was activated in push mode
// (it was started before it was linked), a demuxer plugged from the pushing
// thread would be told it may pull and would switch the source to pull mode
// from that very thread: the source's task would be joined from itself and
// typefind would then push its typefinding data on a pad in pull mode. So
// while the input is pushed, the output offers push mode alone.
GstPadProbeReturn OnOutputQuery(GstPad*, GstPadProbeInfo* pInfo, gpointer pTypefindSink) {
  GstQuery* pQuery = GST_PAD_PROBE_INFO_QUERY(pInfo);
  if (GST_QUERY_TYPE(pQuery) != GST_QUERY_SCHEDULING) return GST_PAD_PROBE_OK;
  if (GST_PAD_MODE(static_cast<GstPad*>(pTypefindSink)) != GST_PAD_MODE_PUSH) return GST_PAD_PROBE_OK;
  gst_query_set_scheduling(pQuery, GST_SCHEDULING_FLAG_SEQUENTIAL, 1, -1, 0);
  gst_query_add_scheduling_mode(pQuery, GST_PAD_MODE_PUSH);
  return GST_PAD_PROBE_HANDLED;
}

// The output's probe looks at the input pad, which lives as long as typefind.
void OfferPushWhilePushed(GstElement* pTypefind) {
  GstPad* pSink = gst_element_get_static_pad(pTypefind, "sink");
  GstPad* pSrc = gst_element_get_static_pad(pTypefind, "src");
  gst_pad_add_probe(pSrc, GST_PAD_PROBE_TYPE_QUERY_UPSTREAM, &OnOutputQuery, pSink, nullptr);
  gst_object_unref(pSrc);
  gst_object_unref(pSink);
}

}  // namespace

GstElement* CreateTypefindBin(std::vector<std::string> candidates) {
  GstElement* pBin = gst_bin_new(nullptr);
  GstElement* pTypefind = gst_element_factory_make("typefind", nullptr);
  if (!pTypefind) {
    gst_object_unref(pBin);
    return nullptr;
  }
  gst_bin_add(GST_BIN(pBin), pTypefind);
  OfferPushWhilePushed(pTypefind);
  GstPad* pSink = gst_element_get_static_pad(pTypefind, "sink");
  gst_element_add_pad(pBin, gst_ghost_pad_new("sink", pSink));
  gst_object_unref(pSink);
  auto* ctx = new BinContext{pBin, std::move(candidates)};
  g_object_set_data_full(G_OBJECT(pBin), "kv-typefind-context", ctx,
                         [](gpointer p) { delete static_cast<BinContext*>(p); });
  g_signal_connect(pTypefind, "have-type", G_CALLBACK(&OnHaveType), ctx);
  return pBin;
}
