// The flat interface of the GDI+ module (libkvgdiplus.so), which holds
// libvips and everything it pulls in. The C++ classes of this layer are thin
// holders of its picture handles; the module itself is opened at the first
// decode, encode or drawing, so a process that only asks the thumbnail store
// about files it holds never maps an imaging library.
//
// Pictures are opaque handles owned by whoever received them until
// DisposeImage. A handle is changed only by DrawImage (its target).
#pragma once

#include "platform/com/Stream.h"
#include "platform/gdiplus/DecoderPolicy.h"
#include "platform/gdiplus/GdiHandles.h"
#include "platform/gdiplus/GdiTypes.h"
#include "platform/gdiplus/GdiplusTypes.h"

namespace Gdiplus {

struct GpImage;

// What the C++ image reports about its picture.
struct GpImageInfo {
  UINT width = 0;
  UINT height = 0;
  GUID rawFormat{};  // the file format it was decoded from, ImageFormatMemoryBMP for pictures made in memory
  PixelFormat pixelFormat = PixelFormatUndefined;
};

// The module's functions. Each returns Ok or the failure's status, and gives
// out a new handle only on Ok.
struct GdiplusFlatApi {
  // The picture encoded in the stream from its position to its end, decoded
  // with the decoders of the route; its pixels are decoded when needed.
  Status (*LoadImageFromStream)(IStream* stream, KVVips::DecodeRoute route, GpImage** image);
  // A blank picture: transparent black for a format with alpha, black otherwise.
  Status (*CreateBitmap)(INT width, INT height, PixelFormat format, GpImage** image);
  // A device-independent bitmap; the pixels are copied.
  Status (*CreateBitmapFromGdiDib)(const BITMAPINFO* info, const void* bits, GpImage** image);
  // A handle's RGBA pixels, with or without their alpha; copied.
  Status (*CreateBitmapFromPixels)(const KVRgbaPixels* pixels, BOOL bAlpha, GpImage** image);
  // An independent handle of the same picture.
  Status (*CloneImage)(const GpImage* image, GpImage** clone);
  void (*DisposeImage)(GpImage* image);
  void (*GetImageInfo)(const GpImage* image, GpImageInfo* info);
  // A picture of exactly width × height (each at least 1).
  Status (*GetImageThumbnail)(const GpImage* image, UINT width, UINT height, GpImage** thumbnail);
  // Encodes with the encoder of that class id into the stream at its
  // position, or into the file (replaced).
  Status (*SaveImageToStream)(const GpImage* image, IStream* stream, const CLSID* encoder,
                              const EncoderParameters* params);
  Status (*SaveImageToFile)(const GpImage* image, const WCHAR* filename, const CLSID* encoder,
                            const EncoderParameters* params);
  // The part src of source (in pixels) scaled into dest of target, composed
  // over it with the resampling of the mode.
  Status (*DrawImage)(GpImage* target, const GpImage* source, const Rect* dest, const Rect* src,
                      InterpolationMode mode);
  // The picture's pixels as 8-bit sRGB RGBA rows: composed over the
  // background's colour (alpha 255) when one is given, else with their own
  // alpha (255 for a picture without one).
  Status (*GetImagePixels)(const GpImage* image, const ARGB* background, KVRgbaPixels* pixels);
};

// The exported function of the module that starts libvips (once per
// process) and hands out the table: null when libvips does not start.
using PFN_GdiplusFlatApi = const GdiplusFlatApi* (*)();
inline constexpr const char* kGdiplusFlatApiName = "KVGdiplusFlatApi";
inline constexpr const char* kGdiplusModuleFileName = "libkvgdiplus.so";

// The module's table, opening the module (next to the module that holds
// this code) and starting libvips on the first call; null when either fails.
// A failure is not remembered: the next call tries again.
const GdiplusFlatApi* GdiplusFlat();

}  // namespace Gdiplus
