// The source, splitter and decoder choice of the video frame grab, on top of
// DirectShowHelper.h: the source filter and splitter for a media type (by
// the tables of DirectShowFilterTable.h), the decoding of a source's video
// pin, and the configuration of the product family's decoders. Logs in
// category "KVPCHelper".
#pragma once

#include "Helper/DSSrcBuilderWrapper.h"
#include "Helper/DirectShowHelper.h"
#include "Helper/TarnDecoderInterfaces.h"
#include "platform/com/Stream.h"

namespace DirectShowHelper {

// Chooses, adds and opens the source for the media type text (by stream when
// the source can, else by the path, which may be a file URI). Hands out the
// filter whose output pins carry the streams: the splitter when the source
// needed one behind it, else the source itself.
HRESULT AddSourceFilterToGraph(IGraphBuilder* pGraph, IStream* pStream, LPCWSTR pszPath, LPCWSTR pszMediaType,
                               IVoConfigurationCallbacks* pCallback, IBaseFilter** ppSourceFilter);
// Adds and connects the first splitter of the key's candidates that takes
// the source's output.
HRESULT AddSplitter(IGraphBuilder* pGraph, IBaseFilter* pSource, const std::wstring& strKey,
                    IVoConfigurationCallbacks* pCallback, IBaseFilter** ppSplitter);

// Turns a source video pin into a decoded one: with the source graph builder
// (flags without 0x20) or with the chain of known decoders and a last
// automatic attempt (0x20).
HRESULT DecodeVideo(IGraphBuilder* pGraph, LONG eFlags, IPin* pSourcePin, IPin* pSecondInputPin,
                    IPin** ppDecodedPin, IPin** ppLine21Pin);

HRESULT EnumPinsToPinList(IEnumPins* pEnumPins, PinList& listPins);
// Video ("vids") and audio ("auds") pins of the list; others are dropped.
HRESULT GetVideoAndAudioPins(const PinList& listPins, PinList& listVideoPins, PinList& listAudioPins);

HRESULT AddTarnVideoDecoder(IGraphBuilder* pGraph, LONG eFlags, IBaseFilter** ppVideoDecoder);
HRESULT ConfigTarnVideoDecoder(IBaseFilter* pFilter, LONG eFlags);
HRESULT ConfigTarnVideoDecoderHD(IBaseFilter* pFilter, LONG eFlags);
HRESULT ConfigTarnAudioDecoder(IBaseFilter* pFilter, LONG eFlags);

}  // namespace DirectShowHelper
