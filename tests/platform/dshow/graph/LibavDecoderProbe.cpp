/*
 * Reads the "max-threads" property of the first libav decoder found in a graph.
 * LibavDecoderMaxThreads walks the graph's filters in enumeration order, skips any that do not
 * expose IKvElementFilter, and passes each one's GStreamer element to LibavDecoderMaxThreadsIn.
 * That helper checks the element itself and then, for a bin, every element nested in it.
 * Throughout, -1 means "none found", so a decoder whose real value is 0 still ends the search.
 */
#include "LibavDecoderProbe.h"

#include <memory>

#include "platform/com/Com.h"
#include "platform/dshow/graph/KvGraphInterfaces.h"

namespace {

// Deleter for the unique_ptr, so the iterator from gst_bin_iterate_recurse is freed on every
// return path.
struct GstIteratorFree {
  void operator()(GstIterator* p) const { gst_iterator_free(p); }
};

bool IsLibavDecoder(GstElement* pElement) {
  GstElementFactory* pFactory = gst_element_get_factory(pElement);
  return pFactory && g_str_has_prefix(GST_OBJECT_NAME(pFactory), "avdec_");
}

int MaxThreadsOf(GstElement* pElement) {
  gint nThreads = -1;
  g_object_get(pElement, "max-threads", &nThreads, nullptr);
  return nThreads;
}

// The element itself or, for a bin, any element inside it at any depth.
int LibavDecoderMaxThreadsIn(GstElement* pElement) {
  if (IsLibavDecoder(pElement)) return MaxThreadsOf(pElement);
  if (!GST_IS_BIN(pElement)) return -1;
  std::unique_ptr<GstIterator, GstIteratorFree> it(gst_bin_iterate_recurse(GST_BIN(pElement)));
  // gst_iterator_find_custom stops at the first item for which the compare returns 0, so the
  // lambda returns 0 for a libav decoder and 1 for anything else.
  auto notLibav = [](gconstpointer pValue, gconstpointer) -> gint {
    return IsLibavDecoder(GST_ELEMENT(g_value_get_object(static_cast<const GValue*>(pValue)))) ? 0 : 1;
  };
  GValue found = G_VALUE_INIT;
  if (!gst_iterator_find_custom(it.get(), notLibav, &found, nullptr)) return -1;
  const int nThreads = MaxThreadsOf(GST_ELEMENT(g_value_get_object(&found)));
  // found holds the matched object after the find; unsetting it is needed once the property has
  // been read.
  g_value_unset(&found);
  return nThreads;
}

}  // namespace

int LibavDecoderMaxThreads(IFilterGraph* pGraph) {
  CComPtr<IEnumFilters> pFilters;
  if (FAILED(pGraph->EnumFilters(&pFilters))) return -1;
  for (CComPtr<IBaseFilter> pFilter; pFilters->Next(1, &pFilter, nullptr) == S_OK; pFilter.Release()) {
    CComPtr<IKvElementFilter> pElement;
    if (FAILED(pFilter.QueryInterface(&pElement))) continue;
    const int nThreads = LibavDecoderMaxThreadsIn(pElement->Element());
    // Any value of 0 or more counts as found, including 0, which the graph tests expect when no
    // thread count is asked for.
    if (nThreads >= 0) return nThreads;
  }
  return -1;
}
