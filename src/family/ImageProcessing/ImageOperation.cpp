/*
 * Returns the stored name as a newly allocated BSTR for the caller to free; a failed allocation
 * gives E_OUTOFMEMORY.
 */
#include "family/ImageProcessing/ImageOperation.h"

#include "platform/com/Bstr.h"

namespace ImageProcess {

HRESULT CImageOperation::get_Name(BSTR* pbstrName) {
  if (!pbstrName) return E_POINTER;
  *pbstrName = SysAllocStringLen(m_name.data(), static_cast<UINT>(m_name.size()));
  return *pbstrName ? S_OK : E_OUTOFMEMORY;
}

}  // namespace ImageProcess
