/*
 * Accepts only the RGB24 pixel format, and once it is set makes the plan flatten alpha; when it is
 * never set, ApplyTo leaves the plan as it is.
 */
#include "family/ImageProcessing/PixelFormatOperation.h"

namespace ImageProcess {

HRESULT CPixelFormatOperation::put_PixelFormat(LONG ePixelFormat) {
  if (ePixelFormat != ImageProcess_PixelFormat_RGB24) return E_INVALIDARG;
  m_bRgb24 = true;
  return S_OK;
}

void CPixelFormatOperation::ApplyTo(SImagePlan& plan) {
  if (m_bRgb24) plan.bFlattenAlpha = true;
}

}  // namespace ImageProcess
