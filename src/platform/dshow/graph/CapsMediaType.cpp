/*
 * Converts between GStreamer caps and DirectShow media types. MediaTypesFromCaps calls
 * MediaTypeFromStructure once per caps structure. That function picks the major type from the
 * structure name or the pad name. For raw video it finds a subtype in a table or from the format's
 * four-letter name and builds a VIDEOINFOHEADER2; for compressed video it matches a codec table.
 * CapsFromMediaType goes back the other way for raw video only.
 */
#include "platform/dshow/graph/CapsMediaType.h"

#include <gst/video/video.h>

#include <cstring>
#include <numeric>
#include <string>

#include "platform/com/ComApi.h"

namespace {

// Packs four characters with the first in the lowest byte: "H264" gives 'H' | '2'<<8 | '6'<<16 |
// '4'<<24. The BYTE cast keeps characters above 0x7F from sign-extending into the higher bytes.
constexpr DWORD FourCC(const char* psz) {
  return DWORD(BYTE(psz[0])) | (DWORD(BYTE(psz[1])) << 8) | (DWORD(BYTE(psz[2])) << 16) | (DWORD(BYTE(psz[3])) << 24);
}

struct CodecSubtype {
  const char* pszCaps;
  int nMpegVersion;  // 0: any
  const char* pszFourCC;
};

// Compressed video: the subtype is the FOURCC that DirectShow decoders know.
constexpr CodecSubtype kCodecSubtypes[] = {
    {"video/x-h264", 0, "H264"},      {"video/x-h265", 0, "HEVC"},      {"image/jpeg", 0, "MJPG"},
    {"video/x-vp8", 0, "VP80"},       {"video/x-vp9", 0, "VP90"},       {"video/x-av1", 0, "AV01"},
    {"video/mpeg", 1, "MPG1"},        {"video/mpeg", 2, "MPG2"},        {"video/mpeg", 4, "MP4V"},
    {"video/x-theora", 0, "THEO"},    {"video/x-wmv", 0, "WMV2"},       {"video/x-flash-video", 0, "FLV1"},
    {"video/x-h263", 0, "H263"},      {"video/x-dv", 0, "dvsd"},        {"video/x-divx", 0, "DIVX"},
};

struct RawSubtype {
  GstVideoFormat format;
  GUID subtype;
};

// BGRx and BGRA both give RGB32, so RawFormatName maps RGB32 back to BGRx only; formats not listed
// fall back to their four-letter GStreamer name.
const RawSubtype kRawSubtypes[] = {
    {GST_VIDEO_FORMAT_BGRx, MEDIASUBTYPE_RGB32},
    {GST_VIDEO_FORMAT_BGRA, MEDIASUBTYPE_RGB32},
    {GST_VIDEO_FORMAT_BGR, MEDIASUBTYPE_RGB24},
};

GUID RawVideoSubtype(GstVideoFormat format) {
  for (const RawSubtype& raw : kRawSubtypes)
    if (raw.format == format) return raw.subtype;
  const char* pszName = gst_video_format_to_string(format);
  // A name that is not exactly four characters cannot serve as a FOURCC, so such a format gets
  // GUID_NULL.
  if (!pszName || std::strlen(pszName) != 4) return GUID_NULL;
  return MediaSubtypeFromFourCC(FourCC(pszName));
}

GUID CompressedVideoSubtype(const GstStructure* s) {
  const char* pszName = gst_structure_get_name(s);
  int nVersion = 0;
  // mpegversion stays 0 when the field is absent, so such a structure matches no video/mpeg row,
  // since those rows each demand a version.
  gst_structure_get_int(s, "mpegversion", &nVersion);
  for (const CodecSubtype& codec : kCodecSubtypes) {
    if (std::strcmp(codec.pszCaps, pszName) != 0) continue;
    if (codec.nMpegVersion != 0 && codec.nMpegVersion != nVersion) continue;
    return MediaSubtypeFromFourCC(FourCC(codec.pszFourCC));
  }
  return GUID_NULL;
}

// Divides both by their greatest common divisor: 1920 and 1080 share 120 and become 16 and 9. Two
// zeros give a gcd of 0 and are left as they are.
void Reduce(DWORD& x, DWORD& y) {
  const DWORD g = std::gcd(x, y);
  if (g > 1) {
    x /= g;
    y /= g;
  }
}

// A VIDEOINFOHEADER2 for fixed raw video; false when the size is not fixed.
bool FillVideoInfo2(const GstStructure* s, AM_MEDIA_TYPE* pmt) {
  // The structure is copied into temporary caps that own the copy. Caps that are not fixed (a
  // width range, say) fail here, and the type keeps no format block.
  GstCaps* pCaps = gst_caps_new_full(gst_structure_copy(s), nullptr);
  GstVideoInfo info;
  const bool bParsed = gst_caps_is_fixed(pCaps) && gst_video_info_from_caps(&info, pCaps);
  gst_caps_unref(pCaps);
  if (!bParsed) return false;
  auto* pvih = static_cast<VIDEOINFOHEADER2*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER2)));
  if (!pvih) return false;
  std::memset(pvih, 0, sizeof *pvih);
  const LONG w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
  const bool bRgb32 = pmt->subtype == MEDIASUBTYPE_RGB32;
  pvih->rcSource = pvih->rcTarget = RECT{0, 0, w, h};
  // Frame duration in 100 ns units, rounded down: 30000/1001 fps gives 10000000 × 1001 / 30000 =
  // 333666. A zero rate leaves it at 0.
  if (info.fps_n > 0) pvih->AvgTimePerFrame = gst_util_uint64_scale(10000000, info.fps_d, info.fps_n);
  // Picture aspect is size times pixel aspect, with a zero part taken as 1: 720×576 at 16/15 gives
  // 11520:8640, which reduces to 4:3.
  DWORD ax = DWORD(w) * DWORD(std::max(info.par_n, 1)), ay = DWORD(h) * DWORD(std::max(info.par_d, 1));
  Reduce(ax, ay);
  pvih->dwPictAspectRatioX = ax;
  pvih->dwPictAspectRatioY = ay;
  BITMAPINFOHEADER& bmi = pvih->bmiHeader;
  bmi.biSize = sizeof(BITMAPINFOHEADER);
  bmi.biWidth = w;
  bmi.biHeight = -h;
  bmi.biPlanes = 1;
  // RGB32 uses exactly 4 bytes per pixel; other formats take GStreamer's frame size, which
  // includes row padding and every plane.
  const DWORD cbImage = bRgb32 ? DWORD(w) * DWORD(h) * 4 : DWORD(GST_VIDEO_INFO_SIZE(&info));
  // Bits per pixel derived from the frame size: I420 at 640×480 is 460800 bytes, and 460800 × 8 /
  // 307200 = 12. A zero-area frame gives 0 instead of dividing by zero.
  bmi.biBitCount = static_cast<WORD>(bRgb32 ? 32 : (w * h > 0 ? cbImage * 8 / DWORD(w * h) : 0));
  // The RGB types use 0; other types store the subtype's Data1, the same field that RawFormatName
  // reads back as four characters.
  bmi.biCompression = (bRgb32 || pmt->subtype == MEDIASUBTYPE_RGB24) ? 0 : pmt->subtype.Data1;
  bmi.biSizeImage = cbImage;
  pmt->formattype = FORMAT_VideoInfo2;
  pmt->cbFormat = sizeof(VIDEOINFOHEADER2);
  pmt->pbFormat = reinterpret_cast<BYTE*>(pvih);
  pmt->bFixedSizeSamples = TRUE;
  pmt->lSampleSize = cbImage;
  return true;
}

// The caps name is checked before the pad name, so audio/x-raw on a pad named video_0 stays audio.
// Unmatched names become a byte stream.
GUID MajorTypeOf(const char* pszName, std::string_view svPadName) {
  if (g_str_has_prefix(pszName, "video/")) return MEDIATYPE_Video;
  if (g_str_has_prefix(pszName, "audio/")) return MEDIATYPE_Audio;
  if (svPadName.starts_with("video")) return MEDIATYPE_Video;
  if (g_str_has_prefix(pszName, "image/")) return MEDIATYPE_Video;
  if (g_str_has_prefix(pszName, "text/") || g_str_has_prefix(pszName, "subpicture/")) return MEDIATYPE_Text;
  return MEDIATYPE_Stream;
}

}  // namespace

HRESULT MediaTypeFromStructure(const GstStructure* s, std::string_view svPadName, AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  std::memset(pmt, 0, sizeof *pmt);
  if (!s) {
    pmt->majortype = MEDIATYPE_Stream;
    return S_OK;
  }
  const char* pszName = gst_structure_get_name(s);
  pmt->majortype = MajorTypeOf(pszName, svPadName);
  if (std::strcmp(pszName, "video/x-raw") == 0) {
    const char* pszFormat = gst_structure_get_string(s, "format");
    if (pszFormat) pmt->subtype = RawVideoSubtype(gst_video_format_from_string(pszFormat));
    // When the size is not fixed this adds nothing, and the type keeps the zeroed format fields.
    FillVideoInfo2(s, pmt);
  } else if (pmt->majortype == MEDIATYPE_Video) {
    pmt->subtype = CompressedVideoSubtype(s);
    pmt->bTemporalCompression = TRUE;
  } else if (std::strcmp(pszName, "audio/x-raw") == 0) {
    pmt->subtype = MediaSubtypeFromFourCC(1);  // WAVE_FORMAT_PCM
  }
  return S_OK;
}

std::vector<AM_MEDIA_TYPE*> MediaTypesFromCaps(const GstCaps* pCaps, std::string_view svPadName) {
  std::vector<AM_MEDIA_TYPE*> types;
  // n is 0 for null, ANY or empty caps, yet the loop runs once with a null structure, so such caps
  // give one byte-stream type.
  const guint n = (pCaps && !gst_caps_is_any(pCaps)) ? gst_caps_get_size(pCaps) : 0;
  for (guint i = 0; i < std::max(n, 1u); ++i) {
    auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    // If an allocation fails, the types made so far are returned.
    if (!pmt) break;
    MediaTypeFromStructure(n ? gst_caps_get_structure(pCaps, i) : nullptr, svPadName, pmt);
    types.push_back(pmt);
  }
  return types;
}

namespace {

// The inverse of RawVideoSubtype. Other subtypes have their Data1 read as four characters, lowest
// byte first, the order FourCC packs them in; a name GStreamer does not know gives null.
const char* RawFormatName(REFGUID subtype) {
  if (subtype == MEDIASUBTYPE_RGB32) return "BGRx";
  if (subtype == MEDIASUBTYPE_ARGB32) return "BGRA";
  if (subtype == MEDIASUBTYPE_RGB24) return "BGR";
  char szFourCC[5];
  for (int i = 0; i < 4; ++i) szFourCC[i] = static_cast<char>((subtype.Data1 >> (8 * i)) & 0xFF);
  szFourCC[4] = 0;
  // GStreamer's own name of the format, which lives as long as the process.
  const GstVideoFormat eFormat = gst_video_format_from_string(szFourCC);
  return eFormat == GST_VIDEO_FORMAT_UNKNOWN ? nullptr : gst_video_format_to_string(eFormat);
}

// A format block smaller than its header struct, or a missing one, gives null, so the caps get no
// size.
const BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE& mt) {
  if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2) && mt.pbFormat)
    return &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
  if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER) && mt.pbFormat)
    return &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
  return nullptr;
}

}  // namespace

GstCapsRef CapsFromMediaType(const AM_MEDIA_TYPE& mt) {
  // Any non-video major type maps to ANY; GUID_NULL counts as video.
  if (mt.majortype != MEDIATYPE_Video && mt.majortype != GUID_NULL) return AdoptCaps(gst_caps_new_any());
  GstStructure* s = gst_structure_new_empty("video/x-raw");
  if (mt.subtype != GUID_NULL) {
    const char* pszFormat = RawFormatName(mt.subtype);
    // A subtype with no GStreamer raw format gives empty caps, which match nothing.
    if (!pszFormat) {
      gst_structure_free(s);
      return AdoptCaps(gst_caps_new_empty());
    }
    gst_structure_set(s, "format", G_TYPE_STRING, pszFormat, nullptr);
  }
  // The size is set only from a positive width; the height is taken without its sign, so a
  // biHeight of -480 gives 480.
  if (const BITMAPINFOHEADER* pbmi = BitmapHeaderOf(mt); pbmi && pbmi->biWidth > 0) {
    gst_structure_set(s, "width", G_TYPE_INT, int(pbmi->biWidth), "height", G_TYPE_INT,
                      int(pbmi->biHeight < 0 ? -pbmi->biHeight : pbmi->biHeight), nullptr);
  }
  return AdoptCaps(gst_caps_new_full(s, nullptr));
}

GstCapsRef CurrentCaps(GstPad* pPad) {
  GstCapsRef caps = AdoptCaps(gst_pad_get_current_caps(pPad));
  // A ghost pad may have no caps until data passes. Each step of the loop moves one ghost level
  // inward, until a pad has caps, is not a ghost, or has no target.
  GstRef<GstPad> target = GST_IS_GHOST_PAD(pPad) ? AdoptGst(gst_ghost_pad_get_target(GST_GHOST_PAD(pPad))) : nullptr;
  while (!caps && target) {
    caps = AdoptCaps(gst_pad_get_current_caps(target.get()));
    target = GST_IS_GHOST_PAD(target.get()) ? AdoptGst(gst_ghost_pad_get_target(GST_GHOST_PAD(target.get()))) : nullptr;
  }
  return caps;
}
