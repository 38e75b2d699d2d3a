/*
 * Setters check and store the resize settings; ApplyTo copies the box and both aspect flags into
 * the plan only after put_Resolution has stored a box of at least 1 by 1, so an operation without
 * a box leaves the plan untouched.
 */
#include "family/ImageProcessing/ResizeOperation.h"

namespace ImageProcess {

HRESULT CResizeOperation::put_KeepAspectRatio(VARIANT_BOOL bKeep) {
  // Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
  m_bKeepAspectRatio = bKeep != VARIANT_FALSE;
  return S_OK;
}

HRESULT CResizeOperation::put_Resolution(SIZE size) {
  if (size.cx < 1 || size.cy < 1) return E_INVALIDARG;
  m_box = size;
  return S_OK;
}

HRESULT CResizeOperation::put_CropToAspectRatio(VARIANT_BOOL bCrop) {
  m_bCropToAspectRatio = bCrop != VARIANT_FALSE;
  return S_OK;
}

HRESULT CResizeOperation::put_ResizeMode(LONG eMode) {
  if (eMode < ImageProcess_ResizeMode_NearestNeighbor || eMode > ImageProcess_ResizeMode_HighQuality)
    return E_INVALIDARG;
  m_eMode = eMode;
  return S_OK;
}

void CResizeOperation::ApplyTo(SImagePlan& plan) {
  // Without a box there is nothing to fit into.
  if (m_box.cx < 1 || m_box.cy < 1) return;
  plan.bResize = true;
  plan.box = m_box;
  plan.bKeepAspectRatio = m_bKeepAspectRatio;
  plan.bCropToAspectRatio = m_bCropToAspectRatio;
}

}  // namespace ImageProcess
