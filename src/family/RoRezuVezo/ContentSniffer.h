// The MIME type of content, from libmagic and, for MPEG transport streams
// that do not start with their PAT, from the packet sync bytes.
#pragma once

#include <string>
#include <vector>

#include "platform/com/ComTypes.h"

namespace RoRezuVezo {

class CContentSniffer {
 public:
  // How much of a stream's start is sniffed.
  static constexpr ULONG kHeadSize = 256 * 1024;

  // The MIME type of the content that starts with vecHead; empty (and S_FALSE)
  // when it is not recognised (libmagic's octet-stream and empty answers).
  static HRESULT SniffMimeType(const std::vector<BYTE>& vecHead, std::string& strMimeType);

  // The packet size of an MPEG transport stream starting with vecHead: 188,
  // 192 (timestamped packets), or 0 when the sync bytes do not line up.
  static ULONG TransportPacketSize(const std::vector<BYTE>& vecHead);
};

}  // namespace RoRezuVezo
