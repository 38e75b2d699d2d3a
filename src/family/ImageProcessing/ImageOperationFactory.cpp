/*
 * CreateOperation checks the name against each operation's prefix-plus-GUID in turn. On the first
 * match, Make creates that class and stores the caller's exact text as its name. It then returns
 * the new object's IImageOperation. A name that matches none of them gives
 * IMAGEPROCESS_E_UNKNOWNOPERATION.
 */
#include "family/ImageProcessing/ImageOperationFactory.h"

#include <string_view>

#include "family/ImageProcessing/ComSupport.h"
#include "family/ImageProcessing/OrientationOperation.h"
#include "family/ImageProcessing/PixelFormatOperation.h"
#include "family/ImageProcessing/ResizeOperation.h"

namespace ImageProcess {
namespace {

// Whether the name is the prefix followed by the GUID.
bool IsOperation(std::wstring_view name, std::wstring_view prefix, const GUID& guid) {
  // The prefix compare is exact and case-sensitive. A name shorter than the prefix yields a
  // shorter substring and simply fails.
  if (name.substr(0, prefix.size()) != prefix) return false;
  // The suffix is copied so that GuidFromString gets a NUL-terminated string.
  const std::wstring suffix(name.substr(prefix.size()));
  GUID parsed{};
  // A name with the right prefix but an unparsable or different GUID, such as
  // "Image.Operation.Resize.x", fails here, and the later checks run.
  return GuidFromString(suffix.c_str(), &parsed) && parsed == guid;
}

template <class T>
HRESULT Make(std::wstring_view name, IImageOperation** ppOperation) {
  CComPtr<CComObject<T>> operation;
  const HRESULT hr = CreateObject(operation);
  if (FAILED(hr)) return hr;
  // The name kept is the caller's text as given, so get_Name returns the same GUID form the caller
  // used.
  operation->SetName(std::wstring(name));
  return operation->QueryInterface(IImageOperation::kIID, reinterpret_cast<void**>(ppOperation));
}

}  // namespace

HRESULT CImageOperationFactory::CreateOperation(BSTR bstrName, IImageOperation** ppOperation) {
  if (!ppOperation) return E_POINTER;
  *ppOperation = nullptr;
  if (!bstrName || !*bstrName) return E_INVALIDARG;
  const std::wstring_view name(bstrName);
  return Guarded([&] {
    if (IsOperation(name, ImageProcess_Operation_Resize, GUID_ImageOperation_Resize))
      return Make<CResizeOperation>(name, ppOperation);
    if (IsOperation(name, ImageProcess_Operation_Orientation, GUID_ImageOperation_Orientation))
      return Make<COrientationOperation>(name, ppOperation);
    if (IsOperation(name, ImageProcess_Operation_PixelFormat, GUID_ImageOperation_PixelFormat))
      return Make<CPixelFormatOperation>(name, ppOperation);
    return IMAGEPROCESS_E_UNKNOWNOPERATION;
  });
}

}  // namespace ImageProcess
