// The MIME type of content, from libmagic and, for MPEG transport streams
// that do not start with their PAT, from the packet sync bytes.
#pragma once

#include <string>
#include <vector>

#include "platform/com/Stream.h"

namespace RoRezuVezo {

class CContentSniffer {
 public:
  // How much of a stream's start is sniffed.
  static constexpr ULONG kHeadSize = 256 * 1024;

  // The MIME type of the content that starts with vecHead; empty (and S_FALSE)
  // when it is not recognised (libmagic's octet-stream and empty answers).
  // Text that no binary pattern names is "text/plain", whatever kind of text
  // it is (see the source).
  static HRESULT SniffMimeType(const std::vector<BYTE>& vecHead, std::string& strMimeType);

  // SniffMimeType of vecHead, the head of pStream; when that does not
  // recognise the content and it starts with an ID3v2 tag (a large cover
  // picture fills the whole head), the content after the tag is sniffed.
  // Leaves the stream at its start.
  static HRESULT SniffStream(IStream* pStream, const std::vector<BYTE>& vecHead, std::string& strMimeType);

  // The length of an ID3v2 tag at the start of vecHead (header, frames and
  // footer), or 0 when vecHead does not start with one.
  static ULONGLONG Id3v2TagLength(const std::vector<BYTE>& vecHead);

  // The packet size of an MPEG transport stream starting with vecHead: 188,
  // 192 (timestamped packets), or 0 when the sync bytes do not line up.
  static ULONG TransportPacketSize(const std::vector<BYTE>& vecHead);
};

}  // namespace RoRezuVezo
