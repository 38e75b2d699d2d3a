/*
 * Maps libavformat's codec IDs and demuxer names to the media type vocabulary by a linear search
 * of two constant tables. A codec lookup that misses the table falls back to "PCM" for IDs in
 * libavcodec's PCM block and to "UNKNOWN" for the rest. A demuxer lookup needs an exact match of
 * libavformat's full demuxer name and gives an empty string when there is none. MPEG audio names
 * are built from the version and layer, not looked up.
 */
#include "family/RoRezuVezo/Media/CodecNames.h"

#include <cstring>

namespace RoRezuVezo {
namespace {

struct SCodecRow {
  AVCodecID eCodec;
  const wchar_t* pszName;
};

// Several IDs may share a name: both AAC IDs give "AAC". The first matching row wins.
constexpr SCodecRow kCodecRows[] = {
    {AV_CODEC_ID_AAC, L"AAC"},
    {AV_CODEC_ID_AAC_LATM, L"AAC"},
    {AV_CODEC_ID_AC3, L"AC3"},
    {AV_CODEC_ID_EAC3, L"EAC3"},
    {AV_CODEC_ID_DTS, L"DTS"},
    {AV_CODEC_ID_FLAC, L"FLAC"},
    {AV_CODEC_ID_ALAC, L"ALAC"},
    {AV_CODEC_ID_VORBIS, L"VORBIS"},
    {AV_CODEC_ID_OPUS, L"OPUS"},
    {AV_CODEC_ID_SPEEX, L"SPEEX"},
    {AV_CODEC_ID_WMAV1, L"WMA1"},
    {AV_CODEC_ID_WMAV2, L"WMA2"},
    {AV_CODEC_ID_WMAPRO, L"WMAPRO"},
    {AV_CODEC_ID_WMALOSSLESS, L"WMALOSSLESS"},
    {AV_CODEC_ID_WMAVOICE, L"WMAVOICE"},
    {AV_CODEC_ID_AMR_NB, L"AMR_NB"},
    {AV_CODEC_ID_AMR_WB, L"AMR_WB"},
    {AV_CODEC_ID_PCM_ALAW, L"ALAW"},
    {AV_CODEC_ID_PCM_MULAW, L"MULAW"},
    {AV_CODEC_ID_H264, L"H264"},
    {AV_CODEC_ID_HEVC, L"HEVC"},
    {AV_CODEC_ID_MPEG1VIDEO, L"MPEG1"},
    {AV_CODEC_ID_MPEG2VIDEO, L"MPEG2"},
    {AV_CODEC_ID_MPEG4, L"MPEG4"},
    {AV_CODEC_ID_H263, L"H263"},
    {AV_CODEC_ID_FLV1, L"FLV1"},
    {AV_CODEC_ID_VC1, L"VC1"},
    {AV_CODEC_ID_WMV1, L"WMV1"},
    {AV_CODEC_ID_WMV2, L"WMV2"},
    {AV_CODEC_ID_WMV3, L"WMV3"},
    {AV_CODEC_ID_VP8, L"VP8"},
    {AV_CODEC_ID_VP9, L"VP9"},
    {AV_CODEC_ID_AV1, L"AV1"},
    {AV_CODEC_ID_THEORA, L"THEORA"},
    {AV_CODEC_ID_MJPEG, L"MJPEG"},
    {AV_CODEC_ID_DVVIDEO, L"DV"},
    {AV_CODEC_ID_PNG, L"PNG"},
    {AV_CODEC_ID_BMP, L"BMP"},
    {AV_CODEC_ID_GIF, L"GIF"},
    {AV_CODEC_ID_TIFF, L"TIFF"},
};

struct SDemuxerRow {
  const char* pszDemuxer;
  const wchar_t* pszContainer;
};

// Keys are libavformat's demuxer names exactly as written, commas included.
// "mov,mp4,m4a,3gp,3g2,mj2" matches only that whole string, not "mp4" alone.
constexpr SDemuxerRow kDemuxerRows[] = {
    {"mov,mp4,m4a,3gp,3g2,mj2", L"MPEG4"},
    {"asf", L"ASF"},
    {"avi", L"AVI"},
    {"matroska,webm", L"MATROSKA"},
    {"flv", L"FLV"},
    {"ogg", L"OGG"},
    {"flac", L"FLAC"},
    {"wav", L"WAVE"},
    {"aiff", L"AIFF"},
    {"ac3", L"AC3"},
    {"aac", L"AAC_ADTS"},
    {"mp3", L"MP3"},
    {"mpegts", L"MPEG2_TS"},
    {"mpeg", L"MPEG1"},
    {"amrnb", L"AMR"},
    {"amrwb", L"AWB"},
    {"amr", L"AMR"},
    {"dv", L"DV"},
    {"h264", L"H264"},
    {"wtv", L"WTV"},
    {"smjpeg", L"SMV"},
};

}  // namespace

std::wstring CodecFormatName(AVCodecID eCodec) {
  for (const SCodecRow& row : kCodecRows) {
    if (row.eCodec == eCodec) return row.pszName;
  }
  // Runs only after the table missed, so ALAW and MULAW, which lie in this range, keep their own
  // names. Every other ID from the first audio ID up to, but not including, ADPCM_IMA_QT is "PCM".
  if (eCodec >= AV_CODEC_ID_FIRST_AUDIO && eCodec < AV_CODEC_ID_ADPCM_IMA_QT) return L"PCM";
  return L"UNKNOWN";
}

bool IsStillPictureCodec(AVCodecID eCodec) {
  return eCodec == AV_CODEC_ID_MJPEG || eCodec == AV_CODEC_ID_PNG || eCodec == AV_CODEC_ID_BMP ||
         eCodec == AV_CODEC_ID_GIF || eCodec == AV_CODEC_ID_TIFF;
}

std::wstring MpegAudioFormat(int iVersion, int iLayer) {
  if (iLayer < 1 || iLayer > 3) return L"MPEG";
  // Any version other than 1 or 2 is taken as 2.5. For example (2, 3) gives "MPEG2_L3" and (7, 1)
  // gives "MPEG25_L1".
  const wchar_t* pszVersion = iVersion == 1 ? L"MPEG1" : iVersion == 2 ? L"MPEG2" : L"MPEG25";
  return std::wstring(pszVersion) + L"_L" + std::to_wstring(iLayer);
}

std::wstring ContainerNameOfDemuxer(const char* pszDemuxer) {
  // A null name gives an empty string, the same as a name that no row matches.
  if (!pszDemuxer) return {};
  for (const SDemuxerRow& row : kDemuxerRows) {
    if (std::strcmp(row.pszDemuxer, pszDemuxer) == 0) return row.pszContainer;
  }
  return {};
}

}  // namespace RoRezuVezo
