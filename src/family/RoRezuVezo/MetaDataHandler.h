// CMetaDataHandler: the library's metadata handler. Still images are answered
// here from the MIME type and the image header; everything else goes to the
// media module.
#pragma once

#include <string>
#include <vector>

#include "family/RoRezuVezo/MimeTypeNames.h"
#include "family/RoRezuVezo/RoRezuVezoInterfaces.h"

namespace RoRezuVezo {

class CMetaDataHandler final : public IMetaDataHandler {
 public:
  HRESULT ExtractMetaDataFromStream(const IVoUniqueStringContainer* pWantedKeys, IStream* pStream,
                                    IMetaDataContainer* pContainer) override;
  ~CMetaDataHandler() = default;

 private:
  HRESULT Extract(const IVoUniqueStringContainer* pWantedKeys, IStream* pStream, IMetaDataContainer* pContainer);
  static HRESULT ReadImage(const SContentKind& kind, const std::vector<BYTE>& vecHead, IMetaDataContainer* pContainer,
                           IPropertyContainer* pGeneral);
};

}  // namespace RoRezuVezo
