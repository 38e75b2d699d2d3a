// Encoding a picture into a stream or a file with one of the encoders of
// the layer's list.
#include <fstream>
#include <vector>

#include "platform/gdiplus/GdiplusStatus.h"
#include "platform/gdiplus/ImageCodecs.h"
#include "platform/gdiplus/StreamBytes.h"
#include "platform/gdiplus/VipsDecoder.h"
#include "platform/gdiplus/VipsEncoder.h"
#include "platform/gdiplus/module/GpImage.h"
#include "platform/system/TextConversion.h"

namespace KVGdiplus {
namespace {

using namespace Gdiplus;

constexpr ULONG kDefaultJpegQuality = 75;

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

// What an encoder reads: a picture decoded from a stream is decoded anew from
// its bytes, in one pass as the encoder consumes it, rather than decoded whole
// into memory first (the two give the same pixels).
int EncoderInput(const GpImage& image, KVVips::ImageRef& input) {
  if (!image.encoded) {
    input = image.native;
    return 0;
  }
  return KVVips::LoadBufferForOnePass(image.encoded->data(), image.encoded->size(), input, image.route);
}

// JPEG takes EncoderQuality (0-100, default 75) and flattens alpha onto
// white, as BMP does; PNG keeps alpha. Metadata of the source is not carried
// over.
Status Encode(const GpImage* image, const CLSID* clsidEncoder, const EncoderParameters* pParams,
              std::vector<BYTE>& out) {
  if (!image || !clsidEncoder) return InvalidParameter;
  const ImageCodecInfo* codec = FindEncoder(*clsidEncoder);
  if (!codec) return InvalidParameter;
  ULONG quality = 0;
  if (Status s = ReadQuality(pParams, quality); s != Ok) return s;
  KVVips::ImageRef input;
  if (EncoderInput(*image, input) != 0) return StatusFromVips(-1);
  return StatusFromVips(KVVips::Encode(input.Get(), FormatOf(*codec), static_cast<int>(quality), true, out));
}

}  // namespace

Status SaveImageToStream(const GpImage* image, IStream* stream, const CLSID* encoder,
                         const EncoderParameters* params) {
  if (!stream) return InvalidParameter;
  std::vector<BYTE> bytes;
  if (Status s = Encode(image, encoder, params, bytes); s != Ok) return s;
  return SUCCEEDED(KVStreamBytes::WriteAll(stream, bytes)) ? Ok : Win32Error;
}

Status SaveImageToFile(const GpImage* image, const WCHAR* filename, const CLSID* encoder,
                       const EncoderParameters* params) {
  if (!filename || !*filename) return InvalidParameter;
  std::vector<BYTE> bytes;
  if (Status s = Encode(image, encoder, params, bytes); s != Ok) return s;
  std::ofstream file(Utf8FromWide(filename), std::ios::binary | std::ios::trunc);
  if (!file) return Win32Error;
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return file ? Ok : Win32Error;
}

}  // namespace KVGdiplus
