// Decoding of encoded pictures held in memory or read from a source (an open
// file that libvips reads as it decodes, so the file is never held whole).
// Results follow the libvips convention: 0 on success, -1 with the reason in
// libvips' error buffer.
// Damage that a decoder reports as an error, truncation included, fails the
// decoding; mere warnings, common in pictures from the wild, do not.
#pragma once

#include <cstddef>

#include "platform/gdiplus/DecoderPolicy.h"
#include "platform/gdiplus/VipsRuntime.h"

namespace KVVips {

// The short name of what decodes the bytes ("jpegload_buffer", or
// "kvbmpload" for our own BMP reader), or null when nothing recognises them
// or when what does may not decode on the route. ImageMagick, which would take
// almost any file, is let in for BMP only. The libvips format module that the
// first bytes call for (HEIF, JPEG XL, ImageMagick for BMP) is loaded here
// where the route allows its loader.
const char* FindLoader(const void* pData, std::size_t cb, DecodeRoute route = DecodeRoute::CoverArt);

// The picture of the bytes with its header read; pixels are decoded when
// first needed, so the bytes must outlive the picture. A truncated file fails
// when its pixels are read. Bytes that FindLoader refuses on the route fail.
int LoadBuffer(const void* pData, std::size_t cb, ImageRef& out, DecodeRoute route = DecodeRoute::CoverArt);

// LoadBuffer for a picture that is read once, from top to bottom (to encode
// it): its pixels are decoded as they are consumed, never held whole.
int LoadBufferForOnePass(const void* pData, std::size_t cb, ImageRef& out,
                         DecodeRoute route = DecodeRoute::CoverArt);

// The picture of the bytes scaled into width × height (size tells whether it
// may grow, shrink, or is forced to that size), decoded at a reduced size
// where the format allows it. The orientation tag is not applied.
int ThumbnailBuffer(const void* pData, std::size_t cb, int width, int height, VipsSize size, ImageRef& out,
                    DecodeRoute route = DecodeRoute::CoverArt);

// The short name of what decodes the source ("jpegload_source"), or null
// when nothing does or when the format is not one that FindLoader would take
// from memory on the route: the formats read from a file are those read from
// bytes, and a null answer leaves the file to be read into memory and
// decoded as bytes (BMP among them, which libvips reads from memory only).
// Loads format modules as FindLoader does.
const char* FindSourceLoader(VipsSource* pSource, DecodeRoute route = DecodeRoute::CoverArt);

// LoadBuffer and ThumbnailBuffer for a source that FindSourceLoader named.
int LoadSource(VipsSource* pSource, ImageRef& out);
int ThumbnailSource(VipsSource* pSource, int width, int height, VipsSize size, ImageRef& out);

// Whether the picture is small enough to be decoded (kMaxPixels).
bool FitsPixelLimit(VipsImage* image);

}  // namespace KVVips
