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
  // Opens the content with libavformat and lists its container and streams.
  // strSuggested is the container name that the MIME type suggests (empty
  // when it suggests none: then only a confident probe is taken).
  static HRESULT Probe(IStream* pStream, const std::wstring& strSuggested, SMediaProbe& probe);
  // Writes what a probe found into a metadata container.
  static HRESULT Write(const SMediaProbe& probe, IMetaDataContainer* pContainer);
  // How many times Probe ran in this process.
  static unsigned long ProbeCount();
};

}  // namespace RoRezuVezo
