// The DirectShow module's classes: the filter graph manager, the system's
// filters that stand on fixed elements, and any installed element factory by
// its class id.
#include <array>

#include "platform/com/Com.h"
#include "platform/com/DllEntry.h"
#include "platform/dshow/graph/AsfReaderFilter.h"
#include "platform/dshow/graph/ElementClassFactory.h"
#include "platform/dshow/graph/FilterGraph.h"
#include "platform/dshow/graph/NamedElementFilter.h"

namespace {

// A template argument cannot be a string literal, so each factory name is a named char array with
// linkage.
constexpr char kVideoConvert[] = "videoconvert";
constexpr char kAviDemux[] = "avidemux";
constexpr char kMpegPsDemux[] = "mpegpsdemux";
constexpr char kTsDemux[] = "tsdemux";
constexpr char kWavParse[] = "wavparse";

// Each entry ties a class id to a class. The five system filters share one template with a factory
// name, their class id and whether they parse input, which is true for all but the colour
// converter.
const std::array kObjectMap{
    ObjectMapEntryFor<CFilterGraph, Aggregation::NotAllowed>(CLSID_FilterGraph),
    ObjectMapEntryFor<CNamedElementFilter<kVideoConvert, CLSID_Colour, false>, Aggregation::NotAllowed>(CLSID_Colour),
    ObjectMapEntryFor<CNamedElementFilter<kAviDemux, CLSID_AviSplitter, true>, Aggregation::NotAllowed>(
        CLSID_AviSplitter),
    ObjectMapEntryFor<CNamedElementFilter<kMpegPsDemux, CLSID_MPEG1Splitter, true>, Aggregation::NotAllowed>(
        CLSID_MPEG1Splitter),
    ObjectMapEntryFor<CNamedElementFilter<kTsDemux, CLSID_MPEG2Demultiplexer, true>, Aggregation::NotAllowed>(
        CLSID_MPEG2Demultiplexer),
    ObjectMapEntryFor<CNamedElementFilter<kWavParse, CLSID_WAVEParser, true>, Aggregation::NotAllowed>(
        CLSID_WAVEParser),
    ObjectMapEntryFor<CAsfReaderFilter, Aggregation::NotAllowed>(CLSID_WMAsfReader),
};

CAtlDllModule g_module(kObjectMap);

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  // Only CLASS_E_CLASSNOTAVAILABLE falls through to the element class factory, which serves
  // installed factories by class id; any other result from the fixed map, success or error, is
  // final.
  HRESULT hr = g_module.DllGetClassObject(rclsid, riid, ppv);
  if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
  return CElementClassFactory::GetClassObject(rclsid, riid, ppv);
}

// The answer does not depend on how many objects are still alive.
extern "C" HRESULT DllCanUnloadNow() { return S_FALSE; }  // GStreamer stays loaded
