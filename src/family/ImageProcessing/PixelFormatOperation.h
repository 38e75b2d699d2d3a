// The pixel-format operation: converts to 8-bit RGB, flattening any alpha
// onto white.
#pragma once

#include "family/ImageProcessing/ImageOperation.h"

namespace ImageProcess {

class CPixelFormatOperation : public CImageOperation, public IImagePixelFormatConfiguration {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IImageOperation, IImagePlanStep, IImagePixelFormatConfiguration>(this, riid, ppv);
  }

  HRESULT put_PixelFormat(LONG ePixelFormat) override;
  void ApplyTo(SImagePlan& plan) override;

 private:
  bool m_bRgb24 = false;
};

}  // namespace ImageProcess
