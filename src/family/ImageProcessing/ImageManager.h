// The image manager: one opened image with its operation list and JPEG
// options. Made by the image factory; used by one caller at a time (it takes
// no lock).
#pragma once

#include <memory>
#include <vector>

#include "family/ImageProcessing/ImageData.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ObjectRoot.h"

namespace ImageProcess {

class CImageManager : public CComObjectRootEx,
                      public IImageManager,
                      public IImageOperationList,
                      public IImageJPEGOptions {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IImageManager, IImageOperationList, IImageJPEGOptions>(this, riid, ppv);
  }

  // Takes the opened picture, or its embedded thumbnail as the open flags
  // ask; adds the open status bits to *plStatus.
  HRESULT Open(std::unique_ptr<CImageData> pImage, LONG lFlags, LONG* plStatus);

  HRESULT get_ImageResolution(SIZE* pSize) override;
  HRESULT get_HasAlphaChannel(VARIANT_BOOL* pbHasAlpha) override;
  HRESULT ExportTo(LONG eFormat, IStream* pStream) override;

  HRESULT AddOperation(IImageOperation* pOperation) override;

  HRESULT put_JPEGQuality(double dblQuality) override;
  HRESULT put_AllowExifDataTransfer(VARIANT_BOOL bAllow) override;
  HRESULT put_JPEGPreferLossless(VARIANT_BOOL bPrefer) override;
  HRESULT put_ForceUpdatePanoramaXMP(VARIANT_BOOL bForce) override;

 private:
  HRESULT Export(LONG eFormat, IStream* pStream);

  std::unique_ptr<CImageData> m_pImage;
  std::vector<CComPtr<IImagePlanStep>> m_steps;
  double m_dblJpegQuality = 0.9;
  bool m_bAllowExifDataTransfer = false;
  bool m_bJpegPreferLossless = false;
  bool m_bForceUpdatePanoramaXmp = false;
};

}  // namespace ImageProcess
