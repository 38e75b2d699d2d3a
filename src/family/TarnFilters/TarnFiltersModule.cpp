// The product family's filter classes, on the elements of the DirectShow
// module. The other family class ids have no counterpart here.
#include <array>

#include "family/TarnFilters/ChangeableEnumPins.h"
#include "family/TarnFilters/TarnColorspaceConverter.h"
#include "family/TarnFilters/TarnFileSource.h"
#include "family/TarnFilters/TypefindSplitter.h"
#include "family/TarnFilters/VoDSSrcGraphBuilder.h"
#include "platform/com/Com.h"
#include "platform/com/DllEntry.h"
#include "platform/dshow/graph/NamedElementFilter.h"

namespace {

// Each demuxer name is a namespace-scope char array so it can be passed as a template argument to
// CNamedElementFilter.
constexpr char kQtDemux[] = "qtdemux";
constexpr char kMatroskaDemux[] = "matroskademux";
constexpr char kOggDemux[] = "oggdemux";
constexpr char kFlvDemux[] = "flvdemux";
// Names are separated by blanks; CTypefindSplitter splits them, so this list offers tsdemux first,
// then mpegpsdemux.
constexpr char kMpeg2Demuxers[] = "tsdemux mpegpsdemux";
// Empty gives the typefind bin no candidates, so it plugs the best-ranked parser or demuxer that
// takes the caps.
constexpr char kAnyParser[] = "";

template <class T>
constexpr ObjectMapEntry Entry(const CLSID& clsid) {
  // None of these classes can be aggregated.
  return ObjectMapEntryFor<T, Aggregation::NotAllowed>(clsid);
}

// Each class id is both the key the factory is found by and, for the templated filters, the
// template argument the filter gets.
const std::array kObjectMap{
    Entry<CTarnFileSource>(CLSID_TarnFileSourceAsync),
    Entry<CNamedElementFilter<kQtDemux, CLSID_TarnMP4Splitter, true>>(CLSID_TarnMP4Splitter),
    Entry<CNamedElementFilter<kMatroskaDemux, CLSID_TarnMKVSplitter, true>>(CLSID_TarnMKVSplitter),
    Entry<CTypefindSplitter<CLSID_TarnMPEG2Splitter, kMpeg2Demuxers>>(CLSID_TarnMPEG2Splitter),
    Entry<CNamedElementFilter<kOggDemux, CLSID_TarnOggSplitter, true>>(CLSID_TarnOggSplitter),
    Entry<CNamedElementFilter<kFlvDemux, CLSID_TarnFLVSplitter, true>>(CLSID_TarnFLVSplitter),
    Entry<CTypefindSplitter<CLSID_TarnESParser, kAnyParser>>(CLSID_TarnESParser),
    Entry<CTarnColorspaceConverter>(CLSID_TarnColorspaceConverter),
    Entry<CVoDSSrcGraphBuilder>(CLSID_VoDSSrcGraphBuilder),
    Entry<CChangeableEnumPins>(CLSID_ChangeableEnumPins),
};

CAtlDllModule g_module(kObjectMap);

}  // namespace

// A class id outside kObjectMap is handled by g_module.
extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return g_module.DllGetClassObject(rclsid, riid, ppv);
}

// Always S_FALSE, so the DLL is never unloaded.
extern "C" HRESULT DllCanUnloadNow() { return S_FALSE; }  // GStreamer stays loaded
