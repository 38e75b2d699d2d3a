// The resize operation: fits the picture into a box.
#pragma once

#include "family/ImageProcessing/ImageOperation.h"

namespace ImageProcess {

class CResizeOperation : public CImageOperation, public IImageResizeConfiguration {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IImageOperation, IImagePlanStep, IImageResizeConfiguration>(this, riid, ppv);
  }

  HRESULT put_KeepAspectRatio(VARIANT_BOOL bKeep) override;
  HRESULT put_Resolution(SIZE size) override;
  HRESULT put_CropToAspectRatio(VARIANT_BOOL bCrop) override;
  HRESULT put_ResizeMode(LONG eMode) override;
  void ApplyTo(SImagePlan& plan) override;

 private:
  // Stays 0 by 0 until put_Resolution accepts a box, and ApplyTo reads 0 as no resize asked for.
  SIZE m_box{0, 0};
  // Both flags default to true, so a plan built after only put_Resolution keeps the aspect ratio
  // and crops to it.
  bool m_bKeepAspectRatio = true;
  bool m_bCropToAspectRatio = true;
  LONG m_eMode = ImageProcess_ResizeMode_FastBiLinear;
};

}  // namespace ImageProcess
