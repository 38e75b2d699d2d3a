// CTypefindSplitter<kClsid, kCandidates>: a splitter that picks its element
// by the content ("Tarn MPEG2 Splitter": tsdemux or mpegpsdemux; "Tarn ES
// Parser": whatever parser or demuxer matches). kCandidates lists factory
// names separated by blanks; empty means any parser or demuxer.
#pragma once

#include <sstream>

#include "family/TarnFilters/TypefindBin.h"
#include "platform/dshow/graph/NamedElementFilter.h"

template <const CLSID& kClsid, const char* kCandidates>
class CTypefindSplitter : public CElementFilter {
 public:
  HRESULT FinalConstruct() {
    if (FAILED(EnsureGStreamer())) return E_FAIL;
    std::vector<std::string> candidates;
    std::istringstream names(kCandidates);
    for (std::string strName; names >> strName;) candidates.push_back(strName);
    GstElement* pBin = CreateTypefindBin(std::move(candidates));
    if (!pBin) return REGDB_E_CLASSNOTREG;
    SetInputParseTimeout(kSplitterParseTimeoutMs);
    SetAwaitNoMorePads(true);
    return SetElement(pBin, kClsid);
  }
};
