#include "platform/gdiplus/ImageCodecs.h"

#include <memory>

#include "platform/gdiplus/BmpCodec.h"
#include "platform/gdiplus/GdiplusStatus.h"
#include "platform/gdiplus/VipsPixels.h"

namespace KVGdiplus {
namespace {

using namespace Gdiplus;

constexpr CLSID EncoderClsid(std::uint32_t data1) {
  return CLSID{data1, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
}

constexpr DWORD kEncoderFlags = 0x00010007;  // encoder, supports bitmaps, built in
constexpr ULONG kDefaultJpegQuality = 75;

const ImageCodecInfo kEncoders[] = {
    {EncoderClsid(0x557cf400), ImageFormatBMP, L"Built-in BMP Codec", nullptr, L"BMP",
     L"*.BMP;*.DIB;*.RLE", L"image/bmp", kEncoderFlags, 1, 0, 0, nullptr, nullptr},
    {EncoderClsid(0x557cf401), ImageFormatJPEG, L"Built-in JPEG Codec", nullptr, L"JPEG",
     L"*.JPG;*.JPEG;*.JPE;*.JFIF", L"image/jpeg", kEncoderFlags, 1, 0, 0, nullptr, nullptr},
    {EncoderClsid(0x557cf402), ImageFormatGIF, L"Built-in GIF Codec", nullptr, L"GIF", L"*.GIF",
     L"image/gif", kEncoderFlags, 1, 0, 0, nullptr, nullptr},
    {EncoderClsid(0x557cf405), ImageFormatTIFF, L"Built-in TIFF Codec", nullptr, L"TIFF", L"*.TIF;*.TIFF",
     L"image/tiff", kEncoderFlags, 1, 0, 0, nullptr, nullptr},
    {EncoderClsid(0x557cf406), ImageFormatPNG, L"Built-in PNG Codec", nullptr, L"PNG", L"*.PNG",
     L"image/png", kEncoderFlags, 1, 0, 0, nullptr, nullptr},
};

// The JPEG quality among the parameters: InvalidParameter for a quality
// that is not one long value of 0 to 100.
Status ReadQuality(const EncoderParameters* pParams, ULONG& quality) {
  quality = kDefaultJpegQuality;
  if (!pParams) return Ok;
  for (UINT i = 0; i < pParams->Count; ++i) {
    const EncoderParameter& p = pParams->Parameter[i];
    if (p.Guid != EncoderQuality) continue;
    if (p.Type != EncoderParameterValueTypeLong || p.NumberOfValues != 1 || !p.Value) return InvalidParameter;
    quality = *static_cast<const ULONG*>(p.Value);
    if (quality > 100) return InvalidParameter;
  }
  return Ok;
}

// Runs a libvips saver that hands back a g_malloc'ed buffer.
template <class Saver>
Status SaveWith(Saver save, std::vector<BYTE>& out) {
  void* pBuffer = nullptr;
  std::size_t cb = 0;
  const int result = save(&pBuffer, &cb);
  std::unique_ptr<void, decltype(&g_free)> owner(pBuffer, &g_free);
  if (result != 0) return StatusFromVips(result);
  const BYTE* p = static_cast<const BYTE*>(pBuffer);
  out.assign(p, p + cb);
  return Ok;
}

Status EncodeJpeg(VipsImage* srgb, ULONG quality, std::vector<BYTE>& out) {
  KVVips::ImageRef flat;
  if (KVVips::FlattenOnWhite(srgb, flat) != 0) return StatusFromVips(-1);
  const int q = quality < 1 ? 1 : static_cast<int>(quality);
  return SaveWith(
      [&](void** pp, std::size_t* pcb) {
        return vips_jpegsave_buffer(flat.Get(), pp, pcb, "Q", q, "strip", TRUE, nullptr);
      },
      out);
}

}  // namespace

const ImageCodecInfo* Encoders(std::size_t* pCount) {
  *pCount = std::size(kEncoders);
  return kEncoders;
}

const ImageCodecInfo* FindEncoder(const CLSID& clsid) {
  for (const ImageCodecInfo& codec : kEncoders)
    if (codec.Clsid == clsid) return &codec;
  return nullptr;
}

Status Encode(VipsImage* image, const ImageCodecInfo& codec, const EncoderParameters* pParams,
              std::vector<BYTE>& out) {
  ULONG quality = 0;
  if (Status s = ReadQuality(pParams, quality); s != Ok) return s;
  KVVips::ImageRef srgb;
  if (KVVips::ToSrgb8(image, srgb) != 0) return StatusFromVips(-1);
  VipsImage* in = srgb.Get();
  if (codec.FormatID == ImageFormatBMP) return StatusFromVips(KVBmp::Write(in, out));
  if (codec.FormatID == ImageFormatJPEG) return EncodeJpeg(in, quality, out);
  return SaveWith(
      [&](void** pp, std::size_t* pcb) {
        if (codec.FormatID == ImageFormatPNG) return vips_pngsave_buffer(in, pp, pcb, "strip", TRUE, nullptr);
        if (codec.FormatID == ImageFormatGIF) return vips_gifsave_buffer(in, pp, pcb, "strip", TRUE, nullptr);
        return vips_tiffsave_buffer(in, pp, pcb, "strip", TRUE, nullptr);
      },
      out);
}

}  // namespace KVGdiplus
