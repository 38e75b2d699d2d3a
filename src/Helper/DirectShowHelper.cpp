/*
 * Free helpers over a filter graph. Filters and Pins take owned snapshots of a graph's filters or
 * a filter's pins, and every other function walks those copies. FindPin picks the first pin of a
 * direction that passes a test, and the three pin getters differ only in their tests.
 * RemoveUnconnectedFilters marks every filter reachable through pin connections from the given
 * filters, then removes the rest from the graph. DumpGraph writes the graph as one line of names,
 * output-side connections and unconnected pins.
 */
#include "Helper/DirectShowHelper.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "logger/KVCheckedSteps.h"
#include "platform/dshow/MediaType.h"

#undef KV_LOG_CATEGORY
#define KV_LOG_CATEGORY L"KVPCHelper"

namespace DirectShowHelper {
namespace {

using KVRuntimeLogger::Log;
using KVRuntimeLogger::LogSeverityError;
using KVRuntimeLogger::LogSeverityInfo;

// DV in one interleaved stream carries the video too.
constexpr GUID kMediaSubtypeDvsd = MediaSubtypeFromFourCC(0x64737664);  // 'dvsd'

// Attach takes over the reference that Next added, so each filter is released once. A failed
// enumeration gives an empty list. Working on this copy lets callers remove filters while they
// loop.
std::vector<CComPtr<IBaseFilter>> Filters(IFilterGraph* pGraph) {
  std::vector<CComPtr<IBaseFilter>> filters;
  CComPtr<IEnumFilters> pEnum;
  if (FAILED(pGraph->EnumFilters(&pEnum)) || !pEnum) return filters;
  IBaseFilter* pFilter = nullptr;
  while (pEnum->Next(1, &pFilter, nullptr) == S_OK) {
    CComPtr<IBaseFilter> holder;
    holder.Attach(pFilter);
    filters.push_back(holder);
  }
  return filters;
}

// Same pattern as Filters: one owned reference per pin, and an empty list when enumeration fails.
std::vector<CComPtr<IPin>> Pins(IBaseFilter* pFilter) {
  std::vector<CComPtr<IPin>> pins;
  CComPtr<IEnumPins> pEnum;
  if (FAILED(pFilter->EnumPins(&pEnum)) || !pEnum) return pins;
  IPin* pPin = nullptr;
  while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
    CComPtr<IPin> holder;
    holder.Attach(pPin);
    pins.push_back(holder);
  }
  return pins;
}

// A failed direction query counts as not matching.
bool HasDirection(IPin* pPin, PIN_DIRECTION dir) {
  PIN_DIRECTION pinDir = PINDIR_INPUT;
  return SUCCEEDED(pPin->QueryDirection(&pinDir)) && pinDir == dir;
}

// Whether one of the pin's types passes the test.
template <class Test>
bool OffersType(IPin* pPin, Test test) {
  // Stops at the first type that passes, and frees each enumerated type after its test. A pin
  // whose types cannot be enumerated offers nothing.
  CComPtr<IEnumMediaTypes> pEnum;
  if (FAILED(pPin->EnumMediaTypes(&pEnum)) || !pEnum) return false;
  AM_MEDIA_TYPE* pmt = nullptr;
  bool bFound = false;
  while (!bFound && pEnum->Next(1, &pmt, nullptr) == S_OK) {
    bFound = test(*pmt);
    DeleteMediaType(pmt);
  }
  return bFound;
}

// The first pin of that direction whose types pass the test.
template <class Test>
HRESULT FindPin(IBaseFilter* pFilter, PIN_DIRECTION dir, IPin** ppPin, Test test) {
  // The test runs only on pins of the asked direction, so a stateful test such as GetPinByIndex's
  // counter sees only those pins.
  for (const CComPtr<IPin>& pPin : Pins(pFilter)) {
    if (HasDirection(pPin, dir) && test(pPin.Get())) return pPin.CopyTo(ppPin);
  }
  return E_FAIL;
}

std::wstring PinName(IPin* pPin) {
  PIN_INFO info{};
  if (FAILED(pPin->QueryPinInfo(&info))) return {};
  // QueryPinInfo adds a reference to the owning filter, and it is dropped here.
  if (info.pFilter) info.pFilter->Release();
  return info.achName;
}

std::wstring PinText(IBaseFilter* pFilter, IPin* pPin) { return FilterName(pFilter) + L"(" + PinName(pPin) + L")"; }

std::wstring OwnerText(IPin* pPin) {
  PIN_INFO info{};
  if (FAILED(pPin->QueryPinInfo(&info))) return {};
  CComPtr<IBaseFilter> pOwner;
  // Attach releases the owner reference that QueryPinInfo added.
  pOwner.Attach(info.pFilter);
  return (pOwner ? FilterName(pOwner) : std::wstring()) + L"(" + info.achName + L")";
}

std::wstring Join(const std::vector<std::wstring>& parts) {
  std::wstring text;
  // Example: {"A", "B"} gives "A;  B", and an empty list gives an empty text.
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? L";  " : L"") + parts[i];
  return text;
}

}  // namespace

std::wstring FilterName(IBaseFilter* pFilter) {
  FILTER_INFO info{};
  // A null filter or a failed query gives an empty name. The graph reference that QueryFilterInfo
  // adds is released next.
  if (!pFilter || FAILED(pFilter->QueryFilterInfo(&info))) return {};
  if (info.pGraph) info.pGraph->Release();
  return info.achName;
}

HRESULT AddFilterByCLSID(IGraphBuilder* pGraph, REFCLSID clsid, LPCWSTR pszName, IBaseFilter** ppFilter) {
  if (ppFilter) *ppFilter = nullptr;
  if (!pGraph) return E_POINTER;
  // This name is only for the log. AddFilter still gets the raw pszName, so null lets the graph
  // choose the name.
  const std::wstring strName = pszName ? pszName : GuidToString(clsid);
  CComPtr<IBaseFilter> pFilter;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter));
  if (FAILED(hr) || !pFilter) {
    Log(LogSeverityError, KV_LOG_CATEGORY, L"Filter not available: %ls", strName.c_str());
    // A creation that reports success but gives no filter is mapped to E_POINTER.
    return FAILED(hr) ? hr : E_POINTER;
  }
  hr = pGraph->AddFilter(pFilter, pszName);
  if (FAILED(hr)) return hr;
  Log(LogSeverityInfo, KV_LOG_CATEGORY, L"Filter added to graph: %ls", strName.c_str());
  // ppFilter is optional, and without it the graph keeps the only reference.
  return ppFilter ? pFilter.CopyTo(ppFilter) : S_OK;
}

HRESULT GetPinByIndex(IBaseFilter* pFilter, PIN_DIRECTION dir, int nIndex, IPin** ppPin) {
  if (!ppPin) return E_POINTER;
  *ppPin = nullptr;
  if (!pFilter) return E_POINTER;
  if (nIndex < 0) return E_INVALIDARG;
  int nSeen = 0;
  // The counter advances only for pins of the direction. Example: nIndex 1 with PINDIR_INPUT is
  // the second input pin, whatever output pins come before it.
  return FindPin(pFilter, dir, ppPin, [&](IPin*) { return nSeen++ == nIndex; });
}

HRESULT GetVideoOutputPin(IBaseFilter* pFilter, PIN_DIRECTION dir, IPin** ppPin) {
  if (!ppPin) return E_POINTER;
  *ppPin = nullptr;
  if (!pFilter) return E_POINTER;
  return FindPin(pFilter, dir, ppPin, [](IPin* pPin) {
    return OffersType(pPin, [](const AM_MEDIA_TYPE& mt) {
      // DV carried as one interleaved stream counts as video.
      return mt.majortype == MEDIATYPE_Video || (mt.majortype == MEDIATYPE_Interleaved && mt.subtype == kMediaSubtypeDvsd);
    });
  });
}

HRESULT GetPin(IBaseFilter* pFilter, PIN_DIRECTION dir, REFGUID majorType, IPin** ppPin) {
  if (!ppPin) return E_POINTER;
  *ppPin = nullptr;
  if (!pFilter) return E_POINTER;
  return FindPin(pFilter, dir, ppPin, [&](IPin* pPin) {
    // GUID_NULL skips type enumeration, so the first pin of the direction wins.
    return majorType == GUID_NULL || OffersType(pPin, [&](const AM_MEDIA_TYPE& mt) { return mt.majortype == majorType; });
  });
}

HRESULT ConnectFilter(IGraphBuilder* pGraph, IPin* pOutPin, IBaseFilter* pFilter, REFGUID majorType) {
  if (!pGraph || !pOutPin || !pFilter) return E_POINTER;
  CComPtr<IPin> pInPin;
  const HRESULT hr = GetPin(pFilter, PINDIR_INPUT, majorType, &pInPin);
  if (FAILED(hr)) return hr;
  // ConnectDirect with no media type inserts no intermediate filters, so the pins must agree on
  // their own.
  return pGraph->ConnectDirect(pOutPin, pInPin, nullptr);
}

HRESULT RemoveUnconnectedFilters(IFilterGraph* pGraph, ULONG nCount, IBaseFilter* const* ppFilters) {
  if (nCount == 0) return E_INVALIDARG;
  // Only the first entry is checked. A later null entry is skipped by reach.
  if (!pGraph || !ppFilters || !ppFilters[0]) return E_POINTER;
  // Every filter reachable through connections, by identity.
  std::set<IUnknown*> reached;
  std::vector<CComPtr<IBaseFilter>> pending;
  auto reach = [&](IBaseFilter* pFilter) {
    CComPtr<IUnknown> pIdentity;
    // Identity goes through IUnknown because that is the one pointer COM guarantees to be equal
    // for the same object.
    if (!pFilter || FAILED(pFilter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity)))) return;
    // insert succeeds only the first time, so each filter is walked once even when connections
    // form cycles.
    if (reached.insert(pIdentity.Get()).second) pending.push_back(pFilter);
  };
  for (ULONG i = 0; i < nCount; ++i) reach(ppFilters[i]);
  // Walks connections from input and output pins alike, so upstream and downstream filters are
  // both reached.
  while (!pending.empty()) {
    const CComPtr<IBaseFilter> pFilter = pending.back();
    pending.pop_back();
    for (const CComPtr<IPin>& pPin : Pins(pFilter)) {
      CComPtr<IPin> pPeer;
      PIN_INFO info{};
      if (FAILED(pPin->ConnectedTo(&pPeer)) || !pPeer || FAILED(pPeer->QueryPinInfo(&info))) continue;
      CComPtr<IBaseFilter> pPeerFilter;
      pPeerFilter.Attach(info.pFilter);
      reach(pPeerFilter);
    }
  }
  HRESULT hr = S_OK;
  for (const CComPtr<IBaseFilter>& pFilter : Filters(pGraph)) {
    CComPtr<IUnknown> pIdentity;
    // If this query fails, the identity is null. reach never stores null, so such a filter is
    // removed.
    pFilter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity));
    if (reached.count(pIdentity.Get())) continue;
    const HRESULT hrRemove = pGraph->RemoveFilter(pFilter);
    // Every filter is still tried, and the last failure is returned.
    if (FAILED(hrRemove)) hr = hrRemove;
  }
  return hr;
}

// Removes from a snapshot and keeps going after a failed removal, returning the last failure.
HRESULT ClearGraph(IFilterGraph* pGraph) {
  if (!pGraph) return E_POINTER;
  HRESULT hr = S_OK;
  for (const CComPtr<IBaseFilter>& pFilter : Filters(pGraph)) {
    Log(LogSeverityInfo, KV_LOG_CATEGORY, L"Removing Filter from graph: %ls", FilterName(pFilter).c_str());
    const HRESULT hrRemove = pGraph->RemoveFilter(pFilter);
    if (FAILED(hrRemove)) hr = hrRemove;
  }
  return hr;
}

HRESULT DumpGraph(IFilterGraph* pGraph, std::wostream& out) {
  if (!pGraph) return E_POINTER;
  std::vector<std::wstring> names, connections, unconnected;
  for (const CComPtr<IBaseFilter>& pFilter : Filters(pGraph)) {
    names.push_back(FilterName(pFilter));
    for (const CComPtr<IPin>& pPin : Pins(pFilter)) {
      const bool bOutput = HasDirection(pPin, PINDIR_OUTPUT);
      CComPtr<IPin> pPeer;
      // A connection is listed only from its output side, so each link appears once, and connected
      // input pins add nothing.
      if (SUCCEEDED(pPin->ConnectedTo(&pPeer)) && pPeer) {
        if (bOutput) connections.push_back(PinText(pFilter, pPin) + L" --> " + OwnerText(pPeer));
        continue;
      }
      unconnected.push_back(PinText(pFilter, pPin) + (bOutput ? L" <output>" : L" <input>"));
    }
  }
  out << L"Filters ( " << Join(names) << L" ) - Connections ( " << Join(connections) << L" ) - Unconnected Pins ( "
      << Join(unconnected) << L" )";
  return S_OK;
}

}  // namespace DirectShowHelper
