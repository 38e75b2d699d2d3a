// Names of the media type vocabulary for libavformat's containers and codecs.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace RoRezuVezo {

// "H264", "AAC", "WMA2", …; "UNKNOWN" for codecs outside the vocabulary.
// MPEG audio is named by the caller (MpegAudioFormat).
std::wstring CodecFormatName(AVCodecID eCodec);

// True for codecs of still pictures (the stills of a slideshow track).
bool IsStillPictureCodec(AVCodecID eCodec);

// "MPEG1_L3" and the like from the MPEG version (1, 2 or 25) and layer.
std::wstring MpegAudioFormat(int iVersion, int iLayer);

// The container name of a libavformat demuxer ("MPEG4", "MATROSKA", …), or
// empty for demuxers outside the vocabulary.
std::wstring ContainerNameOfDemuxer(const char* pszDemuxer);

}  // namespace RoRezuVezo
