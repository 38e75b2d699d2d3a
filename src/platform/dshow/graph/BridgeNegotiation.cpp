/*
 * Connects an element pad to a pin of another filter by building candidate types from the pad's
 * caps and offering each to the input pin's ReceiveConnection until one is taken. Each type the
 * input pin enumerates, or only the required type, is intersected with the pad's caps. When the
 * input pin lists no types, the pad's own caps are offered as they are.
 */
#include "platform/dshow/graph/BridgeNegotiation.h"

#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/dshow/MediaType.h"
#include "platform/dshow/graph/CapsMediaType.h"

namespace {

// Offers one candidate; true when the input pin took it.
bool Offer(IPin* pOut, IPin* pIn, GstCaps* pCandidate, const std::string& strPad, AM_MEDIA_TYPE* pmtAccepted) {
  if (!pCandidate || gst_caps_is_empty(pCandidate)) return false;
  // Fixation picks one value for each open field, so the candidate becomes one concrete media
  // type.
  GstCapsRef fixed = AdoptCaps(gst_caps_fixate(gst_caps_copy(pCandidate)));
  if (gst_caps_is_empty(fixed.get())) return false;
  AM_MEDIA_TYPE mt;
  MediaTypeFromStructure(gst_caps_get_structure(fixed.get(), 0), strPad, &mt);
  if (pIn->ReceiveConnection(pOut, &mt) == S_OK) {
    *pmtAccepted = mt;
    return true;
  }
  FreeMediaType(mt);
  return false;
}

std::vector<AM_MEDIA_TYPE*> TypesOf(IPin* pIn) {
  std::vector<AM_MEDIA_TYPE*> types;
  CComPtr<IEnumMediaTypes> pEnum;
  if (FAILED(pIn->EnumMediaTypes(&pEnum)) || !pEnum) return types;
  AM_MEDIA_TYPE* pmt = nullptr;
  while (pEnum->Next(1, &pmt, nullptr) == S_OK && pmt) types.push_back(std::exchange(pmt, nullptr));
  return types;
}

}  // namespace

HRESULT NegotiateForeignConnection(IPin* pOut, GstPad* pPad, IPin* pIn, const AM_MEDIA_TYPE* pmtRequired,
                                   AM_MEDIA_TYPE* pmtAccepted) {
  if (!pOut || !pPad || !pIn || !pmtAccepted) return E_POINTER;
  GCharRef padName(gst_pad_get_name(pPad));
  const std::string strPad = padName ? padName.get() : "";
  GstCapsRef upstream = AdoptCaps(gst_pad_query_caps(pPad, nullptr));
  std::vector<AM_MEDIA_TYPE*> types;
  if (pmtRequired)
    types.push_back(CreateMediaType(pmtRequired));
  else
    types = TypesOf(pIn);
  bool bAccepted = false;
  for (AM_MEDIA_TYPE* pmt : types) {
    if (!bAccepted && pmt) {
      GstCapsRef wanted = CapsFromMediaType(*pmt);
      GstCapsRef candidate = AdoptCaps(gst_caps_intersect(upstream.get(), wanted.get()));
      bAccepted = Offer(pOut, pIn, candidate.get(), strPad, pmtAccepted);
    }
    // Every listed type is freed, including those after the accepted one.
    DeleteMediaType(pmt);
  }
  if (!bAccepted && types.empty()) bAccepted = Offer(pOut, pIn, upstream.get(), strPad, pmtAccepted);
  return bAccepted ? S_OK : VFW_E_NO_ACCEPTABLE_TYPES;
}
