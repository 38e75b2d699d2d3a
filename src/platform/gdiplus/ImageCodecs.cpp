/*
 * Holds the fixed table of five built-in encoders with two lookups on it. Encoders hands out the
 * whole table and its length, and FindEncoder searches it by class id. The table is static, so
 * pointers into it and its wide strings stay valid for the life of the process.
 */
#include "platform/gdiplus/ImageCodecs.h"

#include <iterator>

namespace KVGdiplus {
namespace {

using namespace Gdiplus;

// Every encoder class id shares all fields but the first, which tells the encoders apart.
constexpr CLSID EncoderClsid(std::uint32_t data1) {
  return CLSID{data1, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
}

constexpr DWORD kEncoderFlags = 0x00010007;  // encoder, supports bitmaps, built in

// Each entry has no DLL name, version 1 and no signature bytes. The entry order is the order that
// GetImageEncoders copies out.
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

}  // namespace

const ImageCodecInfo* Encoders(std::size_t* pCount) {
  *pCount = std::size(kEncoders);
  return kEncoders;
}

const ImageCodecInfo* FindEncoder(const CLSID& clsid) {
  // A linear search over five entries returning the first match. The first fields differ, so at
  // most one entry matches.
  for (const ImageCodecInfo& codec : kEncoders)
    if (codec.Clsid == clsid) return &codec;
  return nullptr;
}

}  // namespace KVGdiplus
