// The entry of the media module libRoRezuVezoMedia.so, which reads audio and
// video with libavformat and TagLib. libRoRezuVezo.so loads it only for
// content that is not a still image.
#pragma once

#include "family/RoRezuVezo/RoRezuVezoInterfaces.h"

namespace RoRezuVezo {

struct SMediaReadRequest {
  IStream* pStream;
  // The content's MIME type as sniffed (or hinted by the caller); may be empty.
  const char* pszMimeType;
  // The container name that the MIME type and the content's start suggest;
  // may be empty.
  const wchar_t* pszContainer;
  // Container format and streams (libavformat).
  bool bWantStreams;
  // Tags, cover art and the collection id (TagLib).
  bool bWantTags;
  IMetaDataContainer* pContainer;
};

using PFN_ReadMediaMetaData = HRESULT (*)(const SMediaReadRequest* pRequest);
inline constexpr const char* kReadMediaMetaData = "RoRezuVezoReadMediaMetaData";
inline constexpr const char* kMediaModuleFileName = "libRoRezuVezoMedia.so";

}  // namespace RoRezuVezo
