// The image factory: opens images by URI or from a stream.
#pragma once

#include "family/ImageProcessing/ImageProcessInterfaces.h"
#include "platform/com/ObjectRoot.h"

namespace ImageProcess {

class CImageFactory : public CComObjectRootEx, public IImageFactory {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IImageFactory>(this, riid, ppv);
  }

  // Starts the imaging runtime; E_FAIL when it cannot start.
  HRESULT FinalConstruct();

  HRESULT OpenImage(BSTR bstrUri, IStream* pStream, LONG lFlags, LONG* plStatus,
                    IImageManager** ppImageManager) override;

 private:
  HRESULT Open(BSTR bstrUri, IStream* pStream, LONG lFlags, LONG* plStatus, IImageManager** ppImageManager);
};

}  // namespace ImageProcess
