// The operation factory: makes resize, orientation and pixel-format
// operations by their names.
#pragma once

#include "family/ImageProcessing/ImageProcessInterfaces.h"
#include "platform/com/ObjectRoot.h"

namespace ImageProcess {

class CImageOperationFactory : public CComObjectRootEx, public IImageOperationFactory {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IImageOperationFactory>(this, riid, ppv);
  }

  // The name is the operation's prefix followed by its GUID (braced or not,
  // any case).
  HRESULT CreateOperation(BSTR bstrName, IImageOperation** ppOperation) override;
};

}  // namespace ImageProcess
