// What the library's three operations share: the name they were created
// with, and their place in an export's plan.
#pragma once

#include <string>

#include "family/ImageProcessing/ImagePlan.h"
#include "platform/com/ObjectRoot.h"

namespace ImageProcess {

class CImageOperation : public CComObjectRootEx, public IImageOperation, public IImagePlanStep {
 public:
  void SetName(std::wstring name) { m_name = std::move(name); }
  HRESULT get_Name(BSTR* pbstrName) override;

 private:
  std::wstring m_name;
};

}  // namespace ImageProcess
