// Reads a media stream's container format and streams with libavformat into
// a metadata container: "VUDA.MetaData.ContainerFormat" in the general
// container, one stream container per audio or video stream (attached
// pictures are cover art, not streams).
#pragma once

#include <string>

#include "family/RoRezuVezo/MediaReader.h"

namespace RoRezuVezo {

class CAvFormatReader {
 public:
  // strContainer comes in as the name the MIME type suggests and goes out as
  // the name written (empty when the container is outside the vocabulary).
  static HRESULT Read(const SMediaReadRequest& request, std::wstring& strContainer);
};

}  // namespace RoRezuVezo
