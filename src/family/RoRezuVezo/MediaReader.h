// The entry of the media module libRoRezuVezoMedia.so, which reads audio and
// video with libavformat and TagLib. libRoRezuVezo.so loads it only for
// content that is not a still image.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "family/RoRezuVezo/RoRezuVezoInterfaces.h"

namespace RoRezuVezo {

// One audio, video or slideshow stream as libavformat lists it.
struct SMediaStream {
  std::wstring strType;
  std::wstring strFormat;
  bool bHasSize = false;
  SDimension dimSize{0, 0};
  bool operator==(const SMediaStream& other) const {
    return strType == other.strType && strFormat == other.strFormat && bHasSize == other.bHasSize &&
           dimSize.cx == other.dimSize.cx && dimSize.cy == other.dimSize.cy;
  }
};

// What libavformat found in a file: its container and streams.
struct SMediaProbe {
  // The container name that the request suggested; the probe answers only
  // requests with the same suggestion.
  std::wstring strSuggested;
  // The container name written, empty outside the vocabulary.
  std::wstring strContainer;
  // In the order they are written: file order, slideshow streams last.
  std::vector<SMediaStream> vecStreams;
  bool operator==(const SMediaProbe& other) const = default;
};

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
  // In: what libavformat found in an earlier read of the unchanged file, or
  // nothing. Out: what this read found. Null: nothing known, nothing kept.
  std::optional<SMediaProbe>* pProbe;
};

using PFN_ReadMediaMetaData = HRESULT (*)(const SMediaReadRequest* pRequest);
inline constexpr const char* kReadMediaMetaData = "RoRezuVezoReadMediaMetaData";
// How many times this process opened content with libavformat: unsigned
// long (*)(void).
inline constexpr const char* kMediaProbeCount = "RoRezuVezoMediaProbeCount";
inline constexpr const char* kMediaModuleFileName = "libRoRezuVezoMedia.so";

}  // namespace RoRezuVezo
