// DirectShowHelper: free operations on filter graphs that the video frame
// grab builds with: adding a filter by class id, finding pins, connecting a
// pin to a filter, removing filters and a one-line text dump of a graph.
// The choice of source, splitter and decoder is in
// DirectShowHelperTarnDigital.h. Logs in category "KVPCHelper".
#pragma once

#include <ostream>

#include "platform/com/ComPtr.h"
#include "platform/dshow/DShow.h"

namespace DirectShowHelper {

// Creates the filter in process and adds it under pszName (none: the graph
// names it). "Filter not available: %s" (the name, or the class id's text)
// when it cannot be created.
HRESULT AddFilterByCLSID(IGraphBuilder* pGraph, REFCLSID clsid, LPCWSTR pszName, IBaseFilter** ppFilter);
// The nIndex-th pin (from 0) of that direction.
HRESULT GetPinByIndex(IBaseFilter* pFilter, PIN_DIRECTION dir, int nIndex, IPin** ppPin);
// The first pin of that direction that offers video; E_FAIL when none does.
HRESULT GetVideoOutputPin(IBaseFilter* pFilter, PIN_DIRECTION dir, IPin** ppPin);
// The first pin of that direction that offers majorType (GUID_NULL: any).
HRESULT GetPin(IBaseFilter* pFilter, PIN_DIRECTION dir, REFGUID majorType, IPin** ppPin);
// Connects pOutPin directly to the filter's first input pin of majorType.
HRESULT ConnectFilter(IGraphBuilder* pGraph, IPin* pOutPin, IBaseFilter* pFilter, REFGUID majorType = GUID_NULL);
// Removes every filter that is not reachable through pin connections from
// one of the nCount filters given.
HRESULT RemoveUnconnectedFilters(IFilterGraph* pGraph, ULONG nCount, IBaseFilter* const* ppFilters);
// Removes every filter of the graph.
HRESULT ClearGraph(IFilterGraph* pGraph);
// "Filters ( A;  B ) - Connections ( A(Out) --> B(In) ) - Unconnected Pins ( ... )".
HRESULT DumpGraph(IFilterGraph* pGraph, std::wostream& out);

// The filter's name in its graph; empty when it has none.
std::wstring FilterName(IBaseFilter* pFilter);

}  // namespace DirectShowHelper
