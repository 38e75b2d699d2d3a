// Reads tags, cover art and the Windows Media collection id with TagLib into
// the general property container.
#pragma once

#include <string>

#include "family/RoRezuVezo/RoRezuVezoInterfaces.h"

namespace RoRezuVezo {

class CTagReader {
 public:
  // strContainer (the vocabulary's container name) chooses the tag format;
  // S_FALSE for containers without one. RRV_E_CORRUPT_DATA when TagLib cannot
  // read the file as that container.
  static HRESULT Read(IStream* pStream, const std::wstring& strContainer, IPropertyContainer* pGeneral);
};

}  // namespace RoRezuVezo
