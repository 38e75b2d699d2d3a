// CMimeTypeDictionary: the library's MIME dictionary (one per process).
#pragma once

#include "family/RoRezuVezo/RoRezuVezoInterfaces.h"

namespace RoRezuVezo {

class CMimeTypeDictionary final : public IMimeTypeDictionary {
 public:
  static CMimeTypeDictionary& Instance();

  IVoStringContainer* GetMimeTypesFromStream(IStream* pStream) override;
  LONG CompareMimeTypes(const wchar_t* pszFirst, const wchar_t* pszSecond) override;

 private:
  CMimeTypeDictionary() = default;
  ~CMimeTypeDictionary() = default;
};

}  // namespace RoRezuVezo
