// What the library calls the content of a MIME type: its container name of
// the media type vocabulary, whether it is a still image, and the canonical
// spelling of MIME types that have aliases.
#pragma once

#include <string>
#include <vector>

#include "platform/com/ComTypes.h"

namespace RoRezuVezo {

struct SContentKind {
  // Container name ("MP3", "MPEG2_TS", "JPEG", …); empty when the MIME type
  // names none of the vocabulary.
  std::wstring strContainer;
  // Stream format of a still image ("JPEG", …), "UNKNOWN" for other images;
  // empty for audio and video.
  std::wstring strImageFormat;
  bool IsImage() const { return !strImageFormat.empty(); }
};

// The kind of content of a MIME type; vecHead (the start of the content)
// tells MPEG-1 from MPEG-2 program streams and plain from timestamped
// transport streams.
SContentKind ContentKindFromMimeType(const std::string& strMimeType, const std::vector<BYTE>& vecHead);

// Lower case, parameters dropped, aliases replaced by one spelling.
std::string CanonicalMimeType(const std::string& strMimeType);

}  // namespace RoRezuVezo

namespace RoRezuVezo {

// Wide form of an ASCII text (MIME types, format names).
inline std::wstring WidenAscii(const std::string& strText) { return {strText.begin(), strText.end()}; }

}  // namespace RoRezuVezo
