// Loads the media module on first use, from the folder of this library or
// else from the loader's path, and keeps it for the life of the process.
#pragma once

#include "family/RoRezuVezo/MediaReader.h"

namespace RoRezuVezo {

class CMediaModule {
 public:
  // Reads through the media module; E_NOTIMPL when it cannot be loaded.
  static HRESULT Read(const SMediaReadRequest& request);
};

}  // namespace RoRezuVezo
