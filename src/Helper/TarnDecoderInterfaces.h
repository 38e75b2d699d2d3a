// The configuration interfaces of the product family's decoders, as the
// decoder configuration calls them. No decoder of this build implements
// them (the family's decoders have no counterpart here); the configuration
// asks for them and logs that they are missing.
#pragma once

#include "platform/dshow/DShow.h"

#define KV_TARN_DECODER_IID(name, l, w1, w2, b0, b1, b2, b3, b4, b5, b6, b7) \
  inline constexpr IID name{l, w1, w2, {b0, b1, b2, b3, b4, b5, b6, b7}}
KV_TARN_DECODER_IID(IID_ITarnVideoDecoderConfig, 0x7C0D3B8A, 0x52E1, 0x4F6D, 0x9A, 0x3B, 0x11, 0x8E, 0x2C, 0x4D, 0x60, 0x01);
KV_TARN_DECODER_IID(IID_ITarnVideoAcceleration, 0x7C0D3B8A, 0x52E1, 0x4F6D, 0x9A, 0x3B, 0x11, 0x8E, 0x2C, 0x4D, 0x60, 0x02);
KV_TARN_DECODER_IID(IID_ITarnSubpictureDisplay, 0x7C0D3B8A, 0x52E1, 0x4F6D, 0x9A, 0x3B, 0x11, 0x8E, 0x2C, 0x4D, 0x60, 0x03);
KV_TARN_DECODER_IID(IID_ITarnFallbackHandling, 0x7C0D3B8A, 0x52E1, 0x4F6D, 0x9A, 0x3B, 0x11, 0x8E, 0x2C, 0x4D, 0x60, 0x04);
#undef KV_TARN_DECODER_IID

// The decoder's parameter store.
struct ITarnVideoDecoderConfig : IUnknown {
  static constexpr const IID& kIID = IID_ITarnVideoDecoderConfig;
  virtual HRESULT SetParameter(LONG lParameter, LONG lValue) = 0;

 protected:
  ~ITarnVideoDecoderConfig() = default;
};
// The parameter that switches hardware acceleration (0 or 1).
inline constexpr LONG TARN_VDEC_PARAM_HW_ACCELERATION = 1;

struct ITarnVideoAcceleration : IUnknown {
  static constexpr const IID& kIID = IID_ITarnVideoAcceleration;
  virtual HRESULT SetHardwareAcceleration(LONG lEnable) = 0;

 protected:
  ~ITarnVideoAcceleration() = default;
};

struct ITarnSubpictureDisplay : IUnknown {
  static constexpr const IID& kIID = IID_ITarnSubpictureDisplay;
  virtual HRESULT HideSubpictures() = 0;
  virtual HRESULT ShowSubpictures() = 0;

 protected:
  ~ITarnSubpictureDisplay() = default;
};

struct ITarnFallbackHandling : IUnknown {
  static constexpr const IID& kIID = IID_ITarnFallbackHandling;
  virtual HRESULT SetAbortOnMissingFallback(BOOL bAbort) = 0;

 protected:
  ~ITarnFallbackHandling() = default;
};

// Decoder flags (one word for the video decoder, one for the audio decoder).
inline constexpr LONG ETVD_HardwareAcceleration = 0x01;
inline constexpr LONG ETVD_ShowSubpictures = 0x02;
inline constexpr LONG ETAD_ForceAbortOnMissingDecoderFallback = 0x04;
inline constexpr LONG ETDV_TryQuicktimeDecoder = 0x04;
inline constexpr LONG ETDV_TryAviDecompressor = 0x08;
inline constexpr LONG ETDV_TryColorspaceConverter = 0x10;
inline constexpr LONG ETAD_OnlyTarnDecoders = 0x10;
inline constexpr LONG ETDV_ManualChain = 0x20;
inline constexpr LONG ETDV_NoAutomaticDecoding = 0x40;
inline constexpr LONG ETVD_OnlyTarnDecoders = 0x40;
