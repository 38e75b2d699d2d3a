// Checks the header of a still image and reads its size where the header
// states it plainly (JPEG, PNG, GIF, BMP, WebP).
#pragma once

#include <string>
#include <vector>

#include "family/RoRezuVezo/RoRezuVezoInterfaces.h"

namespace RoRezuVezo {

class CImageHeaderReader {
 public:
  // S_OK when vecHead starts like an image of the format ("JPEG", "PNG", …;
  // other formats are taken as they come); RRV_E_CORRUPT_DATA otherwise.
  // bHasSize tells whether dimSize was read.
  static HRESULT Read(const std::wstring& strFormat, const std::vector<BYTE>& vecHead, SDimension& dimSize,
                      bool& bHasSize);
};

}  // namespace RoRezuVezo
