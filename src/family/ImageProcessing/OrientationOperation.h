// The orientation operation: turns the picture upright by its EXIF
// orientation.
#pragma once

#include "family/ImageProcessing/ImageOperation.h"

namespace ImageProcess {

class COrientationOperation : public CImageOperation, public IImageOrientationConfiguration {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IImageOperation, IImagePlanStep, IImageOrientationConfiguration>(this, riid, ppv);
  }

  HRESULT put_AutoOrientation(VARIANT_BOOL bAuto) override;
  HRESULT put_Lossless(VARIANT_BOOL bLossless) override;
  void ApplyTo(SImagePlan& plan) override;

 private:
  bool m_bAutoOrientation = false;
  bool m_bLossless = false;
};

}  // namespace ImageProcess
