// CKVDirectShowFilterBlocker: the filter blocker of the video frame grab.
// Attached to the graph for one grab, it vetoes the decoders the graph
// manager would pick by itself when they need hardware or a display
// (GStreamer's VA-API, VA, NVIDIA, V4L2, Media SDK, Quick Sync, Vulkan,
// Direct3D 11, Android MediaCodec and OpenMAX decoders), and any filter whose
// friendly name is "InterVideo Video Decoder".
#pragma once

#include <set>

#include "Helper/KVDSFBlockerBase.h"
#include "logger/KVDescriptions.h"
#include "platform/com/Com.h"

class CKVDirectShowFilterBlocker : public CKVDSFBlockerBase, public CComObjectRootEx {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IAMGraphBuilderCallback>(this, riid, ppv);
  }
  HRESULT FinalConstruct();

  // S_OK accepts the filter the moniker names, E_FAIL vetoes it;
  // E_INVALIDARG when its property bag has no "CLSID" string.
  HRESULT SelectedFilter(IMoniker* pMon) override;
  HRESULT CreatedFilter(IBaseFilter*) override { return S_OK; }

  bool IsBlocked(REFCLSID clsid) const { return m_blocked.count(clsid) != 0; }

 private:
  std::set<CLSID, GUIDLess> m_blocked;
};

namespace DirectShowHelper {

// A new blocker with its blocked set, one reference for the caller.
HRESULT CreateFilterBlocker(CKVDirectShowFilterBlocker** ppObj);

}  // namespace DirectShowHelper
