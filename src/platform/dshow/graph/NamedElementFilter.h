// CNamedElementFilter<kFactory, kClsid>: the system filter class that is one
// element of a fixed factory (CLSID_Colour is videoconvert, ...). Splitters
// parse their input when it is connected.
#pragma once

#include "platform/dshow/graph/ElementFilter.h"

// Splitters show their outputs within this time of their input's connection.
inline constexpr DWORD kSplitterParseTimeoutMs = 4000;

template <const char* kFactory, const CLSID& kClsid, bool kParses>
class CNamedElementFilter : public CElementFilter {
 public:
  HRESULT FinalConstruct() {
    HRESULT hr = SetElementFromFactory(kFactory, kClsid);
    if (SUCCEEDED(hr) && kParses) SetInputParseTimeout(kSplitterParseTimeoutMs);
    return hr;
  }
};
