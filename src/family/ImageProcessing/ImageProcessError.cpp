/*
 * Maps libvips' 0 to S_OK. On failure it clears libvips' error buffer and never returns a success
 * code.
 */
#include "family/ImageProcessing/ImageProcessError.h"

#include <vips/vips.h>

namespace ImageProcess {

HRESULT HResultFromVips(int iVipsResult, HRESULT hrFailure) {
  if (iVipsResult == 0) return S_OK;
  vips_error_clear();
  return FAILED(hrFailure) ? hrFailure : E_FAIL;
}

}  // namespace ImageProcess
