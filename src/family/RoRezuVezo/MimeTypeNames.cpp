/*
 * Maps MIME types to the library's content kinds. CanonicalMimeType normalizes a type and replaces
 * its alias. ContentKindFromMimeType looks the canonical type up in kMimeRows to get a container
 * name and, for images, an image format. It then refines the answer from the content's first
 * bytes. The rows hold only canonical spellings, so an alias is found only when it maps to a
 * spelling used in a row.
 */
#include "family/RoRezuVezo/MimeTypeNames.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "family/RoRezuVezo/ContentSniffer.h"

namespace RoRezuVezo {
namespace {

// A row with a null pszImageFormat is audio or video, and a non-null one is a still image.
struct SMimeRow {
  const char* pszMimeType;
  const wchar_t* pszContainer;
  const wchar_t* pszImageFormat;  // null for audio and video
};

// Canonical MIME types (see kAliases) to names.
constexpr SMimeRow kMimeRows[] = {
    {"image/jpeg", L"JPEG", L"JPEG"},
    {"image/png", L"PNG", L"PNG"},
    {"image/gif", L"GIF", L"GIF"},
    {"image/bmp", L"BMP", L"BMP"},
    {"image/tiff", L"TIFF", L"TIFF"},
    {"image/webp", L"WEBP", L"WEBP"},
    {"image/heic", L"HEIF", L"HEIF"},
    {"image/heif", L"HEIF", L"HEIF"},
    {"image/heic-sequence", L"HEIF", L"HEIF"},
    {"image/heif-sequence", L"HEIF", L"HEIF"},
    {"image/avif", L"HEIF", L"AVIF"},
    {"audio/mpeg", L"MP3", nullptr},
    {"audio/aac", L"AAC_ADTS", nullptr},
    {"audio/x-hx-aac-adif", L"AAC_ADIF", nullptr},
    {"audio/mp4", L"MPEG4", nullptr},
    {"video/mp4", L"MPEG4", nullptr},
    {"video/quicktime", L"MOV", nullptr},
    {"video/3gpp", L"3GPP", nullptr},
    {"video/3gpp2", L"3GPP2", nullptr},
    {"audio/flac", L"FLAC", nullptr},
    {"audio/ogg", L"OGG", nullptr},
    {"video/ogg", L"OGG", nullptr},
    {"video/x-ms-asf", L"ASF", nullptr},
    {"video/x-ms-wmv", L"ASF", nullptr},
    {"audio/x-ms-wma", L"ASF", nullptr},
    {"audio/wav", L"WAVE", nullptr},
    {"audio/aiff", L"AIFF", nullptr},
    {"audio/x-ac3", L"AC3", nullptr},
    {"audio/amr", L"AMR", nullptr},
    {"audio/amr-wb", L"AWB", nullptr},
    {"audio/midi", L"MIDI", nullptr},
    {"video/avi", L"AVI", nullptr},
    {"video/x-matroska", L"MATROSKA", nullptr},
    {"video/webm", L"MATROSKA", nullptr},
    {"audio/x-matroska", L"MATROSKA", nullptr},
    {"video/x-flv", L"FLV", nullptr},
    {"video/mp2t", L"MPEG2_TS", nullptr},
    {"video/mpeg", L"MPEG1", nullptr},
    {"video/x-dv", L"DV", nullptr},
    {"video/h264", L"H264", nullptr},
    {"video/x-ms-dvr", L"DVR_MS", nullptr},
    {"video/wtv", L"WTV", nullptr},
};

// Other spellings of a MIME type (libmagic's answers among them) and the one
// used in the table above.
const std::map<std::string, std::string>& Aliases() {
  // Lookup is exact and happens after lower-casing and dropping parameters, so the keys must be
  // lower case with no spaces.
  static const std::map<std::string, std::string> aliases = {
      {"image/jpg", "image/jpeg"},          {"image/pjpeg", "image/jpeg"},
      {"image/x-ms-bmp", "image/bmp"},      {"image/x-bmp", "image/bmp"},
      {"audio/mp3", "audio/mpeg"},          {"audio/x-mp3", "audio/mpeg"},
      {"audio/mpeg3", "audio/mpeg"},        {"audio/x-mpeg", "audio/mpeg"},
      {"audio/x-aac", "audio/aac"},         {"audio/x-hx-aac-adts", "audio/aac"},
      {"audio/x-m4a", "audio/mp4"},         {"audio/m4a", "audio/mp4"},
      {"video/x-m4v", "video/mp4"},         {"video/x-quicktime", "video/quicktime"},
      {"audio/quicktime", "video/quicktime"}, {"audio/x-flac", "audio/flac"},
      {"audio/x-ogg", "audio/ogg"},         {"application/ogg", "audio/ogg"},
      {"application/x-ogg", "audio/ogg"},   {"video/x-ogg", "video/ogg"},
      {"audio/x-ms-asf", "video/x-ms-asf"}, {"audio/x-wav", "audio/wav"},
      {"audio/wave", "audio/wav"},          {"audio/vnd.wave", "audio/wav"},
      {"audio/x-aiff", "audio/aiff"},       {"audio/ac3", "audio/x-ac3"},
      {"audio/vnd.dolby.dd-raw", "audio/x-ac3"}, {"audio/x-midi", "audio/midi"},
      {"audio/mid", "audio/midi"},          {"video/x-msvideo", "video/avi"},
      {"video/msvideo", "video/avi"},       {"video/flv", "video/x-flv"},
      {"video/mpeg2", "video/mpeg"},        {"video/mpeg-2", "video/mpeg"},
      {"video/mp2p", "video/mpeg"},         {"video/x-mpeg", "video/mpeg"},
  };
  return aliases;
}

constexpr BYTE kPackStartCode[] = {0x00, 0x00, 0x01, 0xBA};

// A program stream whose pack header has the MPEG-2 marker bits.
bool IsMpeg2ProgramStream(const std::vector<BYTE>& vecHead) {
  // Needs five bytes: four for the start code and one for the marker bits.
  if (vecHead.size() < 5 || !std::equal(std::begin(kPackStartCode), std::end(kPackStartCode), vecHead.begin()))
    return false;
  // Checks that the top two bits of the fifth byte are 01. For example, 0x44 & 0xC0 = 0x40 passes,
  // while 0x21 & 0xC0 = 0x00 does not.
  return (vecHead[4] & 0xC0) == 0x40;
}

// An ID3v2 tag header ("ID3", major version 2 to 4) at the very start: the
// convention of MPEG audio files, which libmagic names by their first frame
// and calls plain bytes when that frame is damaged.
bool StartsWithId3v2Tag(const std::vector<BYTE>& vecHead) {
  // Ten bytes is the size of an ID3v2 header, and byte 3 is the major version.
  return vecHead.size() >= 10 && vecHead[0] == 'I' && vecHead[1] == 'D' && vecHead[2] == '3' && vecHead[3] >= 2 &&
         vecHead[3] <= 4;
}

}  // namespace

std::string CanonicalMimeType(const std::string& strMimeType) {
  // For example, " Audio/X-WAV ; codecs=1" is cut at ';', then spaces are removed to give
  // "Audio/X-WAV", then it is lowered to "audio/x-wav", and the alias map gives "audio/wav". With
  // no ';', find returns npos and the whole text is kept.
  std::string strType = strMimeType.substr(0, strMimeType.find(';'));
  strType.erase(std::remove_if(strType.begin(), strType.end(), [](unsigned char c) { return std::isspace(c); }),
                strType.end());
  std::transform(strType.begin(), strType.end(), strType.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto it = Aliases().find(strType);
  // A type with no alias comes back normalized but otherwise unchanged.
  return it == Aliases().end() ? strType : it->second;
}

SContentKind ContentKindFromMimeType(const std::string& strMimeType, const std::vector<BYTE>& vecHead) {
  const std::string strType = CanonicalMimeType(strMimeType);
  SContentKind kind;
  // The first row with an equal type wins. Several types share a container, such as the four HEIF
  // types and "audio/ogg" with "video/ogg".
  for (const SMimeRow& row : kMimeRows) {
    if (strType != row.pszMimeType) continue;
    kind.strContainer = row.pszContainer;
    if (row.pszImageFormat) kind.strImageFormat = row.pszImageFormat;
    break;
  }
  // Any "image/" type missing from the table still counts as a still image, with no container
  // name.
  if (kind.strContainer.empty() && strType.rfind("image/", 0) == 0) kind.strImageFormat = L"UNKNOWN";
  // Applies only when nothing else matched. An ID3v2 header turns unlisted non-image content into
  // MP3, for example "application/octet-stream" starting with an ID3 tag.
  if (kind.strContainer.empty() && kind.strImageFormat.empty() && StartsWithId3v2Tag(vecHead))
    kind.strContainer = L"MP3";
  // These refinements depend on vecHead, so the same MIME type can give different containers for
  // different content.
  if (kind.strContainer == L"MPEG1" && IsMpeg2ProgramStream(vecHead)) kind.strContainer = L"MPEG2_PS";
  // Applies when the sniffer reports 192-byte transport packets.
  if (kind.strContainer == L"MPEG2_TS" && CContentSniffer::TransportPacketSize(vecHead) == 192)
    kind.strContainer = L"MPEG2_TTS";
  return kind;
}

}  // namespace RoRezuVezo
