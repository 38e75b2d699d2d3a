// What the Windows Media Format runtime module exports.
#include "family/RoRezuVezo/Media/TagLibMessages.h"
#include "platform/wmf/module/SyncReader.h"

#define KV_WMVCORE_EXPORT extern "C" __attribute__((visibility("default")))

// Protected content is not read here: the certificate and rights play no
// part.
KV_WMVCORE_EXPORT HRESULT WMCreateSyncReader(IUnknown*, DWORD, IWMSyncReader** ppSyncReader) {
  RoRezuVezo::RouteTagLibMessages();
  return CreateWMSyncReader(ppSyncReader);
}
