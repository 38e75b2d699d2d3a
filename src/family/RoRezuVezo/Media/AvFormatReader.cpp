/*
 * Opens a stream with libavformat to name its container and list its audio and video streams, then
 * writes both into a metadata container. Probe picks the demuxer: a scored probe when no type is
 * suggested, mpegts for suggested transport streams, otherwise libavformat's own probe. It opens
 * the stream over a CAvioStream with a 20-second deadline and runs the stream-info pass where the
 * header falls short. For elementary MPEG audio it also reads the first frame header. Write then
 * stores the resulting SMediaProbe as general and per-stream metadata.
 */
#include "family/RoRezuVezo/Media/AvFormatReader.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "family/RoRezuVezo/Media/AvioStream.h"
#include "family/RoRezuVezo/Media/CodecNames.h"
#include "family/RoRezuVezo/RoRezuVezoKeys.h"
#include "family/RoRezuVezo/StreamHead.h"
#include "platform/com/ComPtr.h"

namespace RoRezuVezo {
namespace {

// Counts Probe calls from any thread; relaxed order is enough because nothing else is ordered by
// it.
std::atomic<unsigned long> s_ulProbeCount{0};

// A reading of one file never takes longer than this.
constexpr auto kTimeLimit = std::chrono::seconds(20);
// Content that libmagic did not recognise must probe at least this well.
constexpr int kMinProbeScoreOfUnknownContent = AVPROBE_SCORE_EXTENSION;
// How many bytes of the stream head the probe of unknown content gets.
constexpr ULONG kProbeSize = 64 * 1024;

// The one place where libavformat's error convention becomes an HRESULT.
HRESULT HResultFromAv(int iError) {
  // Any non-negative result is success. Out-of-memory, the interrupt's exit and a missing demuxer
  // get their own codes, and every other error counts as corrupt data.
  if (iError >= 0) return S_OK;
  switch (iError) {
    case AVERROR(ENOMEM):
      return E_OUTOFMEMORY;
    case AVERROR_EXIT:
      return E_ABORT;
    case AVERROR_DEMUXER_NOT_FOUND:
      return RRV_E_UNSUPPORTED_FORMAT;
    default:
      return RRV_E_CORRUPT_DATA;
  }
}

struct SFormatContextCloser {
  // avformat_close_input takes a pointer to the pointer and nulls it; here only the local copy is
  // nulled.
  void operator()(AVFormatContext* pContext) const { avformat_close_input(&pContext); }
};
using FormatContext = std::unique_ptr<AVFormatContext, SFormatContextCloser>;

struct SPacketFreer {
  void operator()(AVPacket* pPacket) const { av_packet_free(&pPacket); }
};
using Packet = std::unique_ptr<AVPacket, SPacketFreer>;

int InterruptWhenLate(void* pOpaque) {
  const auto* pDeadline = static_cast<const std::chrono::steady_clock::time_point*>(pOpaque);
  // A nonzero return makes libavformat abort its blocking call with AVERROR_EXIT, which
  // HResultFromAv maps to E_ABORT.
  return std::chrono::steady_clock::now() > *pDeadline ? 1 : 0;
}

// The demuxer for content libmagic did not name: only a confident probe.
HRESULT ProbeUnknownContent(IStream* pStream, const AVInputFormat** ppFormat) {
  std::vector<BYTE> vecHead;
  HRESULT hr = ReadStreamHead(pStream, kProbeSize, vecHead);
  if (FAILED(hr)) return hr;
  const size_t cbData = vecHead.size();
  // libavformat's probe reads past buf_size, so AVPROBE_PADDING_SIZE zero bytes must follow the
  // data.
  vecHead.resize(cbData + AVPROBE_PADDING_SIZE, 0);
  AVProbeData probe{};
  // An empty file name keeps extension matching out of the score.
  probe.filename = "";
  probe.buf = vecHead.data();
  probe.buf_size = static_cast<int>(cbData);
  // On input iScore is the lowest score accepted, and av_probe_input_format2 returns null for
  // anything weaker; is_opened 1 leaves out demuxers that need no file.
  int iScore = kMinProbeScoreOfUnknownContent;
  *ppFormat = av_probe_input_format2(&probe, 1, &iScore);
  // No demuxer scoring high enough means the content is unsupported.
  return *ppFormat ? S_OK : RRV_E_UNSUPPORTED_FORMAT;
}

bool NeedsStreamInfo(const AVFormatContext* pContext) {
  // Streams that only show up in packets.
  if (pContext->ctx_flags & AVFMTCTX_NOHEADER) return true;
  // These demuxers always get the info pass, whatever their header gave.
  const char* pszName = pContext->iformat->name;
  if (!std::strcmp(pszName, "mpegts") || !std::strcmp(pszName, "mpeg") || !std::strcmp(pszName, "mpegvideo"))
    return true;
  // A stream whose codec is still unknown after the header also needs the info pass.
  for (unsigned i = 0; i < pContext->nb_streams; ++i) {
    if (pContext->streams[i]->codecpar->codec_id == AV_CODEC_ID_NONE) return true;
  }
  return false;
}

bool IsMpegAudio(AVCodecID eCodec) {
  return eCodec == AV_CODEC_ID_MP1 || eCodec == AV_CODEC_ID_MP2 || eCodec == AV_CODEC_ID_MP3;
}

struct SMpegAudioKind {
  int iVersion = 0;
  int iLayer = 0;
};

// From the codec and the sample rate (MPEG-2 halves, MPEG-2.5 quarters the
// MPEG-1 rates).
SMpegAudioKind MpegAudioKindOfStream(const AVCodecParameters* pCodec) {
  SMpegAudioKind kind;
  kind.iLayer = pCodec->codec_id == AV_CODEC_ID_MP1 ? 1 : pCodec->codec_id == AV_CODEC_ID_MP2 ? 2 : 3;
  // For example, 44100 Hz gives MPEG-1, 22050 gives MPEG-2 and 11025 gives MPEG-2.5, written as
  // 25.
  kind.iVersion = pCodec->sample_rate >= 32000 ? 1 : pCodec->sample_rate >= 16000 ? 2 : 25;
  return kind;
}

// An elementary MPEG audio file: the first frame header tells version and
// layer, whatever codec the demuxer assumed.
SMpegAudioKind MpegAudioKindOfFirstFrame(AVFormatContext* pContext, const AVStream* pStream) {
  SMpegAudioKind kind = MpegAudioKindOfStream(pStream->codecpar);
  Packet pPacket(av_packet_alloc());
  if (!pPacket) return kind;
  // Reads at most 8 packets, looking for one of this stream that starts with the 11-bit frame
  // sync; each read moves the demuxer forward.
  for (int i = 0; i < 8 && av_read_frame(pContext, pPacket.get()) >= 0; ++i) {
    const bool bOurs = pPacket->stream_index == pStream->index && pPacket->size >= 4;
    const BYTE* p = pPacket->data;
    if (bOurs && p[0] == 0xFF && (p[1] & 0xE0) == 0xE0) {
      // Version bits 3, 2 and 0 are MPEG-1, MPEG-2 and MPEG-2.5, and 1 is reserved; layer bits 3,
      // 2 and 1 are layers 1, 2 and 3, and 0 is reserved. For example, FF FB gives version bits 3
      // and layer bits 1, so MPEG-1 layer 3.
      const int iVersionBits = (p[1] >> 3) & 3;
      const int iLayerBits = (p[1] >> 1) & 3;
      if (iVersionBits != 1 && iLayerBits != 0) {
        kind.iVersion = iVersionBits == 3 ? 1 : iVersionBits == 2 ? 2 : 25;
        kind.iLayer = 4 - iLayerBits;
      }
      // The first synced frame ends the search even when its bits are reserved, and then the guess
      // from codec and rate stays.
      break;
    }
    av_packet_unref(pPacket.get());
  }
  return kind;
}

// The audio stream of an elementary MPEG audio file, or null.
const AVStream* ElementaryMpegAudio(const AVFormatContext* pContext) {
  // Only the "mp3" demuxer counts as elementary MPEG audio.
  if (std::strcmp(pContext->iformat->name, "mp3") != 0) return nullptr;
  for (unsigned i = 0; i < pContext->nb_streams; ++i) {
    const AVStream* pStream = pContext->streams[i];
    if (IsMpegAudio(pStream->codecpar->codec_id)) return pStream;
  }
  return nullptr;
}

std::wstring QuickTimeContainer(const AVFormatContext* pContext) {
  const AVDictionaryEntry* pBrand = av_dict_get(pContext->metadata, "major_brand", nullptr, 0);
  // A file without a major brand is plain MPEG4.
  if (!pBrand || !pBrand->value) return L"MPEG4";
  // Brands are matched by prefix: "qt  " gives MOV and "3gp5" gives 3GPP, while any other brand,
  // such as "isom", stays MPEG4.
  if (!std::strncmp(pBrand->value, "qt", 2)) return L"MOV";
  if (!std::strncmp(pBrand->value, "3g2", 3)) return L"3GPP2";
  if (!std::strncmp(pBrand->value, "3gp", 3)) return L"3GPP";
  return L"MPEG4";
}

// The container name: the MIME type's suggestion where it is finer than the
// demuxer's (MPEG-2 program and timestamped transport streams), the brand of
// QuickTime files, the layer of elementary MPEG audio.
std::wstring ContainerName(const AVFormatContext* pContext, const std::wstring& strSuggested,
                           const SMpegAudioKind& mpegAudio) {
  std::wstring strName = ContainerNameOfDemuxer(pContext->iformat->name);
  // The demuxer names both program streams as MPEG1, and the suggestion from the sync bytes
  // separates timestamped transport streams from plain ones.
  if (strName == L"MPEG1" && strSuggested == L"MPEG2_PS") return strSuggested;
  if (strName == L"MPEG2_TS" && strSuggested == L"MPEG2_TTS") return strSuggested;
  if (strName == L"MPEG4") return QuickTimeContainer(pContext);
  // iLayer stays 0 unless an elementary MPEG audio stream was found, so in that case the demuxer's
  // MP3 name stands.
  if (strName == L"MP3" && mpegAudio.iLayer == 1) return L"MP1";
  if (strName == L"MP3" && mpegAudio.iLayer == 2) return L"MP2";
  return strName;
}

bool IsQuickTimeFamily(const std::wstring& strContainer) {
  return strContainer == L"MPEG4" || strContainer == L"MOV" || strContainer == L"3GPP" || strContainer == L"3GPP2";
}

bool IsBelowOneFramePerSecond(const AVStream* pStream) {
  const AVRational rate = pStream->avg_frame_rate;
  // True only for known positive rates below one frame per second, such as 1/2; an unknown 0/0
  // rate gives false.
  return rate.num > 0 && rate.den > 0 && rate.num < rate.den;
}

// A picture track next to audio in an MP4 family file is a slideshow.
bool IsSlideshow(const AVStream* pStream, bool bHasAudio, const std::wstring& strContainer) {
  if (!bHasAudio || !IsQuickTimeFamily(strContainer)) return false;
  // Either a still-picture codec or fewer than one frame per second makes the track a slideshow.
  return IsStillPictureCodec(pStream->codecpar->codec_id) || IsBelowOneFramePerSecond(pStream);
}

// Audio and video streams in file order, slideshow streams last.
std::vector<SMediaStream> ListStreams(AVFormatContext* pContext, const std::wstring& strContainer,
                                      const SMpegAudioKind& mpegAudio) {
  // A first pass over the streams, because slideshow detection needs to know of audio anywhere in
  // the file.
  bool bHasAudio = false;
  for (unsigned i = 0; i < pContext->nb_streams; ++i)
    bHasAudio = bHasAudio || pContext->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
  std::vector<SMediaStream> vecStreams, vecSlideshows;
  for (unsigned i = 0; i < pContext->nb_streams; ++i) {
    const AVStream* pStream = pContext->streams[i];
    const AVCodecParameters* pCodec = pStream->codecpar;
    // Attached pictures, such as cover art, are not listed at all.
    if (pStream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
    // Subtitle, data and other stream types are left out.
    if (pCodec->codec_type == AVMEDIA_TYPE_AUDIO) {
      // A kind read from the first frame applies to every MPEG audio stream; without one, each
      // stream is judged by its own codec and sample rate.
      SMpegAudioKind kind = mpegAudio.iLayer ? mpegAudio : MpegAudioKindOfStream(pCodec);
      std::wstring strFormat = IsMpegAudio(pCodec->codec_id) ? MpegAudioFormat(kind.iVersion, kind.iLayer)
                                                             : CodecFormatName(pCodec->codec_id);
      vecStreams.push_back({kStreamAudio, std::move(strFormat)});
    } else if (pCodec->codec_type == AVMEDIA_TYPE_VIDEO) {
      SMediaStream entry{kStreamVideo, CodecFormatName(pCodec->codec_id)};
      // The size counts only when both sides are positive, though dimSize is filled either way.
      entry.bHasSize = pCodec->width > 0 && pCodec->height > 0;
      entry.dimSize = {pCodec->width, pCodec->height};
      if (IsSlideshow(pStream, bHasAudio, strContainer)) {
        entry.strType = kStreamSlideshow;
        vecSlideshows.push_back(std::move(entry));
      } else {
        vecStreams.push_back(std::move(entry));
      }
    }
  }
  // Slideshows go after all other streams, in their own file order.
  std::move(vecSlideshows.begin(), vecSlideshows.end(), std::back_inserter(vecStreams));
  return vecStreams;
}

HRESULT WriteStreams(const std::vector<SMediaStream>& vecStreams, IMetaDataContainer* pContainer) {
  for (const SMediaStream& entry : vecStreams) {
    // Each stream is added at the current end: take the count, insert at that index, then fetch
    // the new entry.
    LONG lIndex = 0;
    HRESULT hr = pContainer->GetStreamCount(&lIndex);
    if (SUCCEEDED(hr)) hr = pContainer->InsertStreamMetaData(lIndex);
    CComPtr<IPropertyContainer> pStreamData;
    if (SUCCEEDED(hr)) hr = pContainer->GetStreamMetaData(lIndex, &pStreamData);
    // A failure stops the loop, and the streams written before it stay in the container.
    if (FAILED(hr)) return hr;
    pStreamData->SetString(kKeyStreamType, entry.strType.c_str());
    pStreamData->SetString(kKeyStreamFormat, entry.strFormat.c_str());
    if (entry.bHasSize) pStreamData->SetDimension(kKeyFrameSize, &entry.dimSize);
  }
  return S_OK;
}

HRESULT OpenFormat(const AVInputFormat* pFormat, AVIOContext* pIo,
                   std::chrono::steady_clock::time_point* pDeadline, FormatContext& pContext) {
  AVFormatContext* pRaw = avformat_alloc_context();
  if (!pRaw) return E_OUTOFMEMORY;
  // With AVFMT_FLAG_CUSTOM_IO, avformat_close_input leaves pIo open, so its owner closes it.
  pRaw->pb = pIo;
  pRaw->flags |= AVFMT_FLAG_CUSTOM_IO;
  pRaw->interrupt_callback.callback = &InterruptWhenLate;
  // The deadline is read through this pointer at every check, so it must outlive the context.
  pRaw->interrupt_callback.opaque = pDeadline;
  // On failure libavformat frees the context and nulls the pointer.
  const int iResult = avformat_open_input(&pRaw, "", pFormat, nullptr);
  // After a failure pRaw is null, so pContext ends up empty.
  pContext.reset(pRaw);
  return HResultFromAv(iResult);
}

}  // namespace

HRESULT CAvFormatReader::Probe(IStream* pStream, const std::wstring& strSuggested, SMediaProbe& probe) {
  // Counted before anything can fail, so failed probes are counted too.
  s_ulProbeCount.fetch_add(1, std::memory_order_relaxed);
  const AVInputFormat* pFormat = nullptr;
  HRESULT hr = S_OK;
  // With no suggested type libmagic named nothing, so only a confident probe may choose the
  // demuxer.
  if (strSuggested.empty()) {
    hr = ProbeUnknownContent(pStream, &pFormat);
    if (FAILED(hr)) return hr;
  } else if (strSuggested == L"MPEG2_TS" || strSuggested == L"MPEG2_TTS") {
    // Found by its sync bytes; libavformat's probe may want more than that.
    pFormat = av_find_input_format("mpegts");
  }
  // Declared before pContext so that it is destroyed after the context that reads through it.
  CAvioStream io;
  hr = io.Open(pStream);
  if (FAILED(hr)) return hr;
  // One deadline covers opening, the info pass and the first-frame reads.
  auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  FormatContext pContext;
  hr = OpenFormat(pFormat, io.Get(), &deadline, pContext);
  if (SUCCEEDED(hr) && NeedsStreamInfo(pContext.get()))
    hr = HResultFromAv(avformat_find_stream_info(pContext.get(), nullptr));
  // libavformat reports short reads of truncated content and failing stream
  // reads alike; the stream's own failure tells them apart.
  if (FAILED(hr)) return FAILED(io.GetStreamError()) ? io.GetStreamError() : hr;
  SMpegAudioKind mpegAudio;
  // Only elementary MPEG audio reads packets here; for any other content mpegAudio stays all zero.
  if (const AVStream* pAudio = ElementaryMpegAudio(pContext.get()))
    mpegAudio = MpegAudioKindOfFirstFrame(pContext.get(), pAudio);
  probe.strSuggested = strSuggested;
  probe.strContainer = ContainerName(pContext.get(), strSuggested, mpegAudio);
  probe.vecStreams = ListStreams(pContext.get(), probe.strContainer, mpegAudio);
  return S_OK;
}

HRESULT CAvFormatReader::Write(const SMediaProbe& probe, IMetaDataContainer* pContainer) {
  CComPtr<IPropertyContainer> pGeneral;
  const HRESULT hr = pContainer->GetGeneralMetaData(&pGeneral);
  if (FAILED(hr)) return hr;
  // An empty container name is left unset instead of written as an empty string.
  if (!probe.strContainer.empty()) pGeneral->SetString(kKeyContainerFormat, probe.strContainer.c_str());
  return WriteStreams(probe.vecStreams, pContainer);
}

// The number of probes begun in this process, failed ones included.
unsigned long CAvFormatReader::ProbeCount() { return s_ulProbeCount.load(std::memory_order_relaxed); }

}  // namespace RoRezuVezo
