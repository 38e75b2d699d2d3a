#include "platform/gdiplus/ImageCodecs.h"

#include <iterator>

#include "platform/gdiplus/GdiplusStatus.h"
#include "platform/gdiplus/VipsEncoder.h"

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

KVVips::EncodedFormat FormatOf(const ImageCodecInfo& codec) {
  if (codec.FormatID == ImageFormatJPEG) return KVVips::EncodedFormat::Jpeg;
  if (codec.FormatID == ImageFormatPNG) return KVVips::EncodedFormat::Png;
  if (codec.FormatID == ImageFormatGIF) return KVVips::EncodedFormat::Gif;
  if (codec.FormatID == ImageFormatTIFF) return KVVips::EncodedFormat::Tiff;
  return KVVips::EncodedFormat::Bmp;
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
  return StatusFromVips(KVVips::Encode(image, FormatOf(codec), static_cast<int>(quality), true, out));
}

}  // namespace KVGdiplus
