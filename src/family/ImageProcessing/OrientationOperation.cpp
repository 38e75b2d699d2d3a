/*
 * Stores the two orientation settings. At export it writes them into the plan, but only when
 * auto-orientation is on.
 */
#include "family/ImageProcessing/OrientationOperation.h"

namespace ImageProcess {

HRESULT COrientationOperation::put_AutoOrientation(VARIANT_BOOL bAuto) {
  m_bAutoOrientation = bAuto != VARIANT_FALSE;
  return S_OK;
}

HRESULT COrientationOperation::put_Lossless(VARIANT_BOOL bLossless) {
  m_bLossless = bLossless != VARIANT_FALSE;
  return S_OK;
}

void COrientationOperation::ApplyTo(SImagePlan& plan) {
  // When off, the plan is left untouched, so an earlier enabled orientation step in the list still
  // applies.
  if (!m_bAutoOrientation) return;
  plan.bAutoOrient = true;
  plan.bLosslessOrientation = m_bLossless;
}

}  // namespace ImageProcess
