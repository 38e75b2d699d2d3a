// "Tarn Colorspace Converter": a bin of videoconvert, videoflip
// (video-direction auto, so a stream whose tags carry a rotation comes out
// upright) and a caps filter that ITarnColorspaceConfig sets: with only
// TARN_CSC_OUTPUT_RGB32 it offers BGRx alone.
#pragma once

#include <string>
#include <vector>

#include "family/TarnFilters/TarnFilterInterfaces.h"
#include "platform/dshow/graph/ElementFilter.h"

class CTarnColorspaceConverter : public CElementFilter, public ITarnColorspaceConfig {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return ElementQueryInterface<ITarnColorspaceConfig>(this, riid, ppv);
  }
  HRESULT FinalConstruct();

  HRESULT ClearOutputFormats() override;
  HRESULT AddOutputFormat(LONG lFormat) override;

 private:
  void ApplyFormats();

  GstElement* m_pCapsFilter = nullptr;  // owned by the bin
  std::vector<std::string> m_formats;
};
