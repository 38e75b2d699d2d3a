// The library module's one export: object creation for its two classes.
#include "family/ImageProcessing/ComSupport.h"
#include "family/ImageProcessing/ImageFactory.h"
#include "family/ImageProcessing/ImageOperationFactory.h"
#include "family/ImageProcessing/ImageProcessLibrary.h"
#include "platform/com/ComApi.h"

// C linkage and default visibility keep the symbol's name plain, so the client's lookup by
// kCreateInstanceName finds it.
extern "C" __attribute__((visibility("default"))) HRESULT ImageProcessCreateInstance(REFCLSID rclsid,
                                                                                      IUnknown* pUnkOuter,
                                                                                      DWORD dwClsContext,
                                                                                      REFIID riid, void** ppv) {
  using namespace ImageProcess;
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Aggregation is refused before the class is even examined.
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  // A context set without the in-process server gets the same code as an unknown CLSID.
  if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  // riid is handed on with the new object; an interface the class lacks fails there rather than
  // here.
  if (rclsid == CLSID_ImageFactory) return CreateObject<CImageFactory>(riid, ppv);
  if (rclsid == CLSID_ImageOperationFactory) return CreateObject<CImageOperationFactory>(riid, ppv);
  return REGDB_E_CLASSNOTREG;
}
