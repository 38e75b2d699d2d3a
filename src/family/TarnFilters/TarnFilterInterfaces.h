// The product family's DirectShow filters and their interfaces, as the video
// path calls them. They live in libTarnFilters.so (loaded with
// LoadDirectShowModules) and stand on GStreamer elements:
//   Tarn File Source (Async.)  our source element over an IStream (pull mode, seekable, sized)
//   Tarn MP4 Splitter          qtdemux            Tarn MKV Splitter   matroskademux
//   Tarn MPEG2 Splitter        tsdemux or mpegpsdemux, by the content
//   Tarn Ogg Splitter          oggdemux           Tarn FLV Splitter   flvdemux
//   Tarn ES Parser             the parser or demuxer that matches the content (h264parse, dvdemux, ...)
//   Tarn Colorspace Converter  videoflip (upright by the stream's orientation) and videoconvert
//   VoDSSrcGraphBuilder        decodebin, whose autoplug-select asks the graph's site and the callbacks
//   ChangeableEnumPins         a pin list as an IEnumPins
// The other family classes named here have no counterpart: creating them
// fails with REGDB_E_CLASSNOTREG, so the graph helper reports "Filter not
// available" for them.
#pragma once

#include "platform/com/Stream.h"
#include "platform/dshow/DShow.h"

#define KV_TARN_GUID(name, l, w1, w2, b0, b1, b2, b3, b4, b5, b6, b7) \
  inline constexpr GUID name{l, w1, w2, {b0, b1, b2, b3, b4, b5, b6, b7}}

// Filters that exist.
KV_TARN_GUID(CLSID_TarnFileSourceAsync, 0x34634260, 0x3BA4, 0x46BF, 0x98, 0x99, 0x72, 0x56, 0xD7, 0x12, 0x75, 0x38);
KV_TARN_GUID(CLSID_TarnMP4Splitter, 0x0568B4F5, 0x488A, 0x4297, 0xA5, 0x08, 0x63, 0x2B, 0xC3, 0xE2, 0x84, 0x3D);
KV_TARN_GUID(CLSID_TarnMKVSplitter, 0x2D412177, 0x65B7, 0x4D5B, 0x87, 0x6E, 0xE6, 0x16, 0xEB, 0x3A, 0x28, 0x98);
KV_TARN_GUID(CLSID_TarnMPEG2Splitter, 0xA9372E95, 0xF1ED, 0x4DCD, 0xA3, 0x87, 0x74, 0x60, 0x8F, 0x99, 0xC6, 0xC5);
KV_TARN_GUID(CLSID_TarnOggSplitter, 0x4EB6150C, 0x640C, 0x40E1, 0x98, 0x8D, 0x4E, 0x18, 0x2A, 0xA5, 0x2B, 0x00);
KV_TARN_GUID(CLSID_TarnFLVSplitter, 0xCB9D78BC, 0x1337, 0x4997, 0xAC, 0x5D, 0x69, 0x86, 0x0E, 0xA4, 0xCE, 0x0F);
KV_TARN_GUID(CLSID_TarnESParser, 0x985B3AF8, 0xB82E, 0x4782, 0x87, 0xB2, 0x15, 0x9C, 0xFD, 0x97, 0xC8, 0xF2);
KV_TARN_GUID(CLSID_TarnColorspaceConverter, 0x8250CC34, 0x4B27, 0x4749, 0x8E, 0x6E, 0x2A, 0xFB, 0x59, 0x1C, 0xB2, 0x8B);
KV_TARN_GUID(CLSID_VoDSSrcGraphBuilder, 0x2280582C, 0xE053, 0x4BE1, 0xBC, 0x0D, 0x57, 0x9E, 0xDD, 0x0C, 0x4F, 0x91);
KV_TARN_GUID(CLSID_ChangeableEnumPins, 0xA9453245, 0x17CC, 0x41F7, 0x96, 0x25, 0x1F, 0xC4, 0xFA, 0xE1, 0x11, 0xAF);

// Filters without a counterpart here.
KV_TARN_GUID(CLSID_TarnSMVSplitter, 0xB3303E9D, 0x4A73, 0x4704, 0xBB, 0x7B, 0x84, 0xE9, 0x9A, 0x67, 0xA8, 0x31);
KV_TARN_GUID(CLSID_TarnDVSplitter, 0xCFB38424, 0x61D1, 0x4BD4, 0x9D, 0x8C, 0x49, 0x59, 0x91, 0xDB, 0x18, 0xDC);
KV_TARN_GUID(CLSID_TarnMediaDetect, 0x696BC5D6, 0xBBBF, 0x4A24, 0xAC, 0x11, 0x3C, 0x55, 0xBE, 0xA5, 0xBF, 0x87);
KV_TARN_GUID(CLSID_TarnVideoDecoder, 0x2E7B1F5E, 0x5493, 0x490A, 0xA9, 0x6E, 0xA4, 0x67, 0x34, 0x79, 0xE3, 0xCC);
KV_TARN_GUID(CLSID_TarnVideoDecoderOld, 0x06003047, 0xC50B, 0x4208, 0xB9, 0x2F, 0xD3, 0xE7, 0x05, 0x80, 0x02, 0x96);
KV_TARN_GUID(CLSID_TarnVideoDecoderHD, 0x449AFE7F, 0x341B, 0x4312, 0xA1, 0x49, 0x0A, 0xBF, 0xB1, 0x3B, 0xD5, 0x9D);
KV_TARN_GUID(CLSID_TarnAudioDecoder, 0xEC2E2F94, 0x9E2F, 0x4935, 0xA7, 0xAA, 0x32, 0x6B, 0x9A, 0xF8, 0xB5, 0x21);
KV_TARN_GUID(CLSID_TarnQuicktimeVideoDecoder, 0x40C24550, 0x9483, 0x4595, 0xB4, 0x8A, 0x4B, 0xC2, 0x3E, 0xBC, 0xE0, 0x3F);
KV_TARN_GUID(CLSID_TiVoSource, 0xB95413CA, 0x37C0, 0x438F, 0xA5, 0x9C, 0x6C, 0xC8, 0x9E, 0xFA, 0x87, 0x19);
KV_TARN_GUID(CLSID_TarnSeamlessAudioSource, 0x9D032FBE, 0x40C5, 0x47DC, 0xAB, 0x91, 0xB7, 0xD8, 0xA4, 0xEB, 0x6A, 0x4F);
KV_TARN_GUID(CLSID_TarnAudioCDFilter, 0x941A71A3, 0x47DC, 0x4A0D, 0xA9, 0x9E, 0x5E, 0x32, 0x28, 0x37, 0xBF, 0xF5);
KV_TARN_GUID(CLSID_TarnMultipleAudioSource, 0x177D337A, 0xABE2, 0x41A3, 0xAB, 0x20, 0x07, 0x9B, 0x28, 0xD9, 0xF1, 0x06);
KV_TARN_GUID(CLSID_TarnPhotoSource, 0x5AAC5447, 0xF802, 0x4F91, 0x99, 0x41, 0x5A, 0x38, 0x78, 0x86, 0xB4, 0x2F);

KV_TARN_GUID(IID_ITarnIStreamFileSource, 0x321F28C8, 0xF63D, 0x4857, 0x9D, 0xCA, 0xFC, 0x01, 0x28, 0x57, 0x98, 0xDA);
KV_TARN_GUID(IID_IVoDSSrcGraphBuilder, 0x754F72D4, 0x5864, 0x421E, 0x83, 0x91, 0x91, 0xCE, 0xC4, 0xFA, 0x44, 0x5C);
KV_TARN_GUID(IID_IVoConfigurationCallbacks, 0xBFF43AD2, 0x0AF2, 0x46D7, 0x90, 0x0C, 0x2B, 0x86, 0xDA, 0xDA, 0x7D, 0x80);
KV_TARN_GUID(IID_IChangeableEnumPins, 0x084D2806, 0x7B68, 0x46C4, 0x85, 0x78, 0x4F, 0x0E, 0x14, 0xBB, 0x2A, 0x4A);
KV_TARN_GUID(IID_ITarnColorspaceConfig, 0x05E78767, 0xDF3A, 0x48BC, 0x80, 0x74, 0x93, 0x67, 0x92, 0x78, 0xD9, 0xC3);
#undef KV_TARN_GUID

// The stream-source interface of "Tarn File Source (Async.)": the filter
// reads the media from the stream (it keeps a reference) and then offers one
// output pin "Output" of major type MEDIATYPE_Stream. The media type is a
// hint and may be null.
struct ITarnIStreamFileSource : IUnknown {
  static constexpr const IID& kIID = IID_ITarnIStreamFileSource;
  virtual HRESULT OpenStream(IStream* pStream, const AM_MEDIA_TYPE* pmt) = 0;

 protected:
  ~ITarnIStreamFileSource() = default;
};

// Told about every filter the source graph builder inserts: before it is
// added (a failure refuses it) and after.
struct IVoConfigurationCallbacks : IUnknown {
  static constexpr const IID& kIID = IID_IVoConfigurationCallbacks;
  virtual HRESULT BeforeFilterAdded(REFCLSID clsid) = 0;
  virtual HRESULT AfterFilterAdded(REFCLSID clsid, IBaseFilter* pFilter) = 0;

 protected:
  ~IVoConfigurationCallbacks() = default;
};

// The source graph builder: decodes the given output pins of the graph's
// source side. Decode connects each input pin to a decoding bin, lets the
// data flow until the decoded pins are known (bounded in time) and returns
// them: a video pin offers MEDIATYPE_Video with a fully specified type.
struct IVoDSSrcGraphBuilder : IUnknown {
  static constexpr const IID& kIID = IID_IVoDSSrcGraphBuilder;
  virtual HRESULT SetFiltergraph(IGraphBuilder* pGraph) = 0;
  virtual HRESULT AddCallbacks(IVoConfigurationCallbacks* pCallbacks) = 0;
  virtual HRESULT Decode(IEnumPins* pEnumInPins, IEnumPins** ppEnumOutPins) = 0;

 protected:
  ~IVoDSSrcGraphBuilder() = default;
};

// A pin list that can grow; QueryInterface gives its IEnumPins.
struct IChangeableEnumPins : IUnknown {
  static constexpr const IID& kIID = IID_IChangeableEnumPins;
  virtual HRESULT Add(IPin* pPin) = 0;

 protected:
  ~IChangeableEnumPins() = default;
};

// Output colour formats of the family's colour converter (the values its
// configuration takes).
inline constexpr LONG TARN_CSC_OUTPUT_RGB32 = 7;

// The configuration of "Tarn Colorspace Converter". Its fourth operation
// clears the output formats it offers, its fifth adds one; with only
// TARN_CSC_OUTPUT_RGB32 it offers 32-bit RGB alone.
struct ITarnColorspaceConfig : IUnknown {
  static constexpr const IID& kIID = IID_ITarnColorspaceConfig;
  virtual HRESULT ClearOutputFormats() = 0;
  virtual HRESULT AddOutputFormat(LONG lFormat) = 0;

 protected:
  ~ITarnColorspaceConfig() = default;
};
