/*
 * Parses, formats and classifies the media type record. FromString splits the braced list into
 * descriptors keyed by index 0, 1, … and sets the count. ToString rebuilds the text from that
 * count and map. The tests read the first descriptor, every descriptor or the container name,
 * which keeps its "CONTAINER." prefix.
 */
#include "Helper/MediaTypeInfo.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <string_view>

namespace MetaData {
namespace {

constexpr std::wstring_view kContainerPrefix = L"CONTAINER.";

// Names are compared whole after the prefix, so "MPEG4" matches but "MPEG4X" or "MPEG" does not.
constexpr const wchar_t* kMpegAudioContainers[] = {L"MPEG1", L"MPEG2_PS", L"MPEG2_TS", L"MPEG2_TTS",
                                                   L"MPEG4", L"MP3",      L"AAC_ADTS", L"AAC_ADIF"};
constexpr const wchar_t* kMpegAudioFormats[] = {L"MPEG",      L"MPEG1_L1",  L"MPEG1_L2", L"MPEG1_L3",
                                                L"MPEG2_L1",  L"MPEG2_L2",  L"MPEG2_L3", L"MPEG25_L1",
                                                L"MPEG25_L2", L"MPEG25_L3", L"AAC"};

// text == prefix + one of the names.
template <size_t N>
bool IsPrefixedName(std::wstring_view text, std::wstring_view prefix, const wchar_t* const (&names)[N]) {
  if (!text.starts_with(prefix)) return false;
  const std::wstring_view name = text.substr(prefix.size());
  return std::any_of(std::begin(names), std::end(names), [&](const wchar_t* n) { return name == n; });
}

}  // namespace

bool CMediaTypeInfo::FromString(const wchar_t* pszText) {
  if (!pszText) return false;
  const std::wstring_view text(pszText);
  // Example: in "CONTAINER.MP3{AUDIO.MPEG1_L3}" (29 characters) open is 13 and close is 28. The
  // container becomes "CONTAINER.MP3" and the list becomes substr(14, 14), which is
  // "AUDIO.MPEG1_L3".
  const size_t open = text.find(L'{');
  const size_t close = text.rfind(L'}');
  // Returning here leaves every member untouched.
  if (open == std::wstring_view::npos || close == std::wstring_view::npos || close <= open) return false;

  m_strContainerFormat = text.substr(0, open);
  // Up to, not including, the last character of the text.
  const std::wstring_view list = text.substr(open + 1, text.size() - 1 - (open + 1));
  m_mapStreams.clear();
  ULONG ulIndex = 0;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(L',', start);
    // With no comma left, comma is npos and comma - start exceeds what remains, so substr takes
    // the rest; "A,,B" gives three descriptors, the middle one empty.
    m_mapStreams[ulIndex++] = std::wstring(list.substr(start, comma - start));
    if (comma == std::wstring_view::npos) break;
    start = comma + 1;
  }
  // The map was cleared and filled at indices 0 to ulIndex - 1, so the count equals its size.
  m_lStreamCount = static_cast<LONG>(ulIndex);
  return true;
}

std::wstring CMediaTypeInfo::ToString() const {
  std::wstring text = m_strContainerFormat + L"{";
  for (LONG i = 0; i < m_lStreamCount; ++i) {
    text += GetStream(static_cast<ULONG>(i));
    if (i + 1 < m_lStreamCount) text += L",";
  }
  return text + L"}";
}

std::wstring CMediaTypeInfo::GetStream(ULONG ulIndex) const {
  const auto it = m_mapStreams.find(ulIndex);
  return it == m_mapStreams.end() ? std::wstring() : it->second;
}

bool CMediaTypeInfo::FirstStreamHasType(const wchar_t* pszType) const {
  if (m_lStreamCount == 0) return false;
  const std::wstring strFirst = GetStream(0);
  const std::wstring_view type(pszType);
  // The type must be followed by a dot: "AUDIO.MP3" matches "AUDIO", but "AUDIOX.MP3" and a bare
  // "AUDIO" do not.
  return std::wstring_view(strFirst).starts_with(type) && strFirst.size() > type.size() &&
         strFirst[type.size()] == L'.';
}

bool CMediaTypeInfo::IsAudio() const { return FirstStreamHasType(L"AUDIO"); }

bool CMediaTypeInfo::IsVideo() const { return FirstStreamHasType(L"VIDEO"); }

bool CMediaTypeInfo::IsImage() const { return FirstStreamHasType(L"IMAGE"); }

bool CMediaTypeInfo::HasSlideshowStream() const {
  for (const auto& [ulIndex, strStream] : m_mapStreams) {
    // Map entries at or beyond m_lStreamCount are ignored.
    if (static_cast<LONGLONG>(ulIndex) < m_lStreamCount && strStream.starts_with(L"SLIDESHOW")) return true;
  }
  return false;
}

bool CMediaTypeInfo::IsContainerASF() const { return m_strContainerFormat == L"CONTAINER.ASF"; }

bool CMediaTypeInfo::IsContainerMovOrMpeg4() const {
  return m_strContainerFormat == L"CONTAINER.MOV" || m_strContainerFormat == L"CONTAINER.MPEG4";
}

bool CMediaTypeInfo::IsMpegAudio() const {
  // Example: "CONTAINER.MP3" with the single stream "AUDIO.MPEG1_L3" passes; the same container
  // with two streams fails on the count.
  return IsPrefixedName(m_strContainerFormat, kContainerPrefix, kMpegAudioContainers) && m_lStreamCount == 1 &&
         IsPrefixedName(GetStream(0), L"AUDIO.", kMpegAudioFormats);
}

}  // namespace MetaData
