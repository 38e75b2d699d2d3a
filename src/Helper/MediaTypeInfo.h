// The media type record: a container format and an ordered list of stream
// descriptors ("<TYPE>.<FORMAT>", e.g. "AUDIO.MPEG1_L3"), with its textual form
// "CONTAINER.<name>{<descriptor>,<descriptor>,...}" and the tests the
// extractors route on. A plain value type.
#pragma once

#include <map>
#include <string>

#include "platform/com/ComTypes.h"

namespace MetaData {

class CMediaTypeInfo {
 public:
  // Parses the textual form. False, and the record unchanged, for a null text
  // or one without a "{" followed later by a "}". The stream list runs from
  // after the first "{" to just before the text's last character; it is split
  // at every "," (an empty list gives one empty descriptor).
  bool FromString(const wchar_t* pszText);
  // The textual form.
  std::wstring ToString() const;

  const std::wstring& GetContainerFormat() const { return m_strContainerFormat; }
  // The descriptor of stream ulIndex; empty when there is none.
  std::wstring GetStream(ULONG ulIndex) const;
  LONG GetStreamCount() const { return m_lStreamCount; }

  // The first stream is of type "AUDIO" / "VIDEO" / "IMAGE".
  bool IsAudio() const;
  bool IsVideo() const;
  bool IsImage() const;
  // Some stream's descriptor begins with "SLIDESHOW".
  bool HasSlideshowStream() const;
  bool IsContainerASF() const;
  bool IsContainerMovOrMpeg4() const;
  // An MPEG-family or raw AAC/MP3 container holding exactly one MPEG audio stream.
  bool IsMpegAudio() const;

 private:
  bool FirstStreamHasType(const wchar_t* pszType) const;

  std::wstring m_strContainerFormat;       // "CONTAINER." + name; empty in a fresh record
  std::map<ULONG, std::wstring> m_mapStreams;  // descriptor per stream index
  LONG m_lStreamCount = 0;                 // number of descriptors
};

}  // namespace MetaData
