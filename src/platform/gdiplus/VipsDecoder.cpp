#include "platform/gdiplus/VipsDecoder.h"

#include <cstring>
#include <optional>
#include <string>

#include "platform/gdiplus/BmpCodec.h"
#include "platform/gdiplus/TiffMemoryFile.h"
#include "platform/gdiplus/TiffRgbaReader.h"
#include "platform/gdiplus/TiffSampleReader.h"

namespace KVVips {
namespace {

constexpr const char* kOwnBmpLoader = "kvbmpload";
// Enough first bytes to tell the formats of the modules that read from a
// source (HEIF, JPEG XL); BMP is never decoded from one.
constexpr std::size_t kSniffBytes = 12;

// The loaders of each format module, by the short name the route table
// knows them by.
struct SModuleLoader {
  FormatModule module;
  const char* pszLoader;
};
constexpr SModuleLoader kModuleLoaders[] = {
    {FormatModule::Heif, "heifload"},
    {FormatModule::Jxl, "jxlload"},
    {FormatModule::Magick, "magickload"},
};

bool StartsWith(const unsigned char* pBytes, std::size_t cb, std::size_t offset, const char* pszSignature,
                std::size_t cbSignature) {
  return cb >= offset + cbSignature && std::memcmp(pBytes + offset, pszSignature, cbSignature) == 0;
}

// The format module that the first bytes of a file call for, if any: an ISO
// base media file ("ftyp" box first: HEIF, AVIF), a JPEG XL code stream or
// container, or BMP. The module's own loader still decides whether it reads
// the bytes.
std::optional<FormatModule> ModuleFor(const void* pData, std::size_t cb) {
  const auto* pBytes = static_cast<const unsigned char*>(pData);
  if (StartsWith(pBytes, cb, 4, "ftyp", 4)) return FormatModule::Heif;
  if (StartsWith(pBytes, cb, 0, "\xFF\x0A", 2) || StartsWith(pBytes, cb, 0, "\0\0\0\x0CJXL \r\n\x87\n", 12)) {
    return FormatModule::Jxl;
  }
  if (KVBmp::IsBmp(pData, cb)) return FormatModule::Magick;
  return std::nullopt;
}

// Loads the module the bytes call for where the route may decode with it, so
// that libvips' own search finds its loaders.
void LoadModuleFor(const void* pData, std::size_t cb, DecodeRoute route) {
  const std::optional<FormatModule> module = ModuleFor(pData, cb);
  if (!module) return;
  for (const SModuleLoader& loader : kModuleLoaders) {
    if (loader.module == *module && IsLoaderAllowed(loader.pszLoader, route)) LoadModule(loader.module);
  }
}

// Asked after LoadModuleFor: the module is loaded by then where it can be.
bool HasMagickLoader() { return vips_type_find("VipsOperation", "magickload_buffer") != 0; }

bool IsOwnBmp(const char* pszLoader) { return pszLoader == kOwnBmpLoader; }

// Whether libvips also decodes the format of a source loader from memory:
// "jpegload_source" has "jpegload_buffer", "ppmload_source" has none.
bool HasBufferTwin(const char* pszSourceLoader) {
  std::string name(pszSourceLoader);
  const std::size_t suffix = name.rfind("_source");
  if (suffix == std::string::npos) return false;
  name.replace(suffix, std::string::npos, "_buffer");
  return vips_type_find("VipsOperation", name.c_str()) != 0;
}

// The loader when the route lets it decode, else null.
const char* AllowedOrNull(const char* pszLoader, DecodeRoute route) {
  return IsLoaderAllowed(pszLoader, route) ? pszLoader : nullptr;
}

bool IsTiffLoader(const char* pszLoader) { return std::strncmp(pszLoader, "tiffload", 8) == 0; }

// A TIFF that libvips refused or would misread, read again with libtiff:
// samples of odd kinds through its scanlines, the rest with its RGBA reader;
// the result of the libvips call (-1) where that fails too, with both errors.
int ReadRefusedTiff(const void* pData, std::size_t cb, ImageRef& out) {
  const bool bOddSamples = CTiffSampleReader::Takes(pData, cb);
  if ((bOddSamples ? CTiffSampleReader::Read(pData, cb, out) : CTiffRgbaReader::Read(pData, cb, out)) != 0) return -1;
  vips_error_clear();
  return 0;
}

// The same for a file read through a source: its bytes, mapped.
int ReadRefusedTiff(VipsSource* pSource, ImageRef& out) {
  std::size_t cb = 0;
  const void* pMap = vips_source_map(pSource, &cb);
  if (!pMap || !CTiffMemoryFile::IsTiff(pMap, cb)) return -1;
  return ReadRefusedTiff(pMap, cb, out);
}

// libvips reads the header of some TIFF layouts that it then cannot decode
// (tiled with separate planes), and a thumbnail of one is made all the same,
// failing only when its pixels are read. So a TIFF is asked for its first
// pixel as well; one whose samples libvips would misread is not given to it.
bool FirstPixelReads(VipsImage* image) {
  double* pPixel = nullptr;
  int n = 0;
  if (vips_getpoint(image, &pPixel, &n, 0, 0, nullptr) != 0) {
    vips_error_clear();
    return false;
  }
  g_free(pPixel);
  return true;
}

bool TiffDecodes(const void* pData, std::size_t cb) {
  if (CTiffSampleReader::LibvipsMisreads(pData, cb)) return false;
  ImageRef image;
  *image.Out() = vips_image_new_from_buffer(pData, cb, "", nullptr);
  if (!image) vips_error_clear();
  return image && FirstPixelReads(image.Get());
}

// True for a source that is no TIFF: only a TIFF is asked.
bool TiffDecodes(VipsSource* pSource) {
  const unsigned char* pFirst = vips_source_sniff(pSource, 4);
  if (!pFirst || !CTiffMemoryFile::IsTiff(pFirst, 4)) return true;
  std::size_t cb = 0;
  const void* pMap = vips_source_map(pSource, &cb);
  if (!pMap) vips_error_clear();
  if (pMap && CTiffSampleReader::LibvipsMisreads(pMap, cb)) return false;
  ImageRef image;
  *image.Out() = vips_image_new_from_source(pSource, "", nullptr);
  if (!image) vips_error_clear();
  return image && FirstPixelReads(image.Get());
}

int ThumbnailOfRefusedTiff(const void* pData, std::size_t cb, int width, int height, VipsSize size,
                           ImageRef& out) {
  ImageRef full;
  if (ReadRefusedTiff(pData, cb, full) != 0) return -1;
  return vips_thumbnail_image(full.Get(), out.Out(), width, "height", height, "size", size, "no_rotate", TRUE,
                              nullptr);
}

int UnknownFormat() {
  vips_error("KVVips", "%s", "not a known image format");
  return -1;
}

}  // namespace

const char* FindLoader(const void* pData, std::size_t cb, DecodeRoute route) {
  if (!pData || cb == 0) return nullptr;
  LoadModuleFor(pData, cb, route);
  const bool bBmp = KVBmp::IsBmp(pData, cb);
  if (bBmp && (!HasMagickLoader() || KVBmp::HasOs2v2Header(pData, cb))) return AllowedOrNull(kOwnBmpLoader, route);
  const char* pszClass = vips_foreign_find_load_buffer(pData, cb);
  if (!pszClass) return nullptr;
  // The loader's short name ("jpegload_buffer"), which names the format.
  const char* pszLoader = vips_nickname_find(g_type_from_name(pszClass));
  if (!pszLoader) return nullptr;
  if (std::strncmp(pszLoader, "magickload", 10) == 0 && !bBmp) return nullptr;
  return AllowedOrNull(pszLoader, route);
}

int LoadBuffer(const void* pData, std::size_t cb, ImageRef& out, DecodeRoute route) {
  const char* pszLoader = FindLoader(pData, cb, route);
  if (!pszLoader) return UnknownFormat();
  if (IsOwnBmp(pszLoader)) return KVBmp::Read(pData, cb, out);
  if (IsTiffLoader(pszLoader) && !TiffDecodes(pData, cb)) return ReadRefusedTiff(pData, cb, out);
  *out.Out() = vips_image_new_from_buffer(pData, cb, "", "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
  return out ? 0 : -1;
}

int LoadBufferForOnePass(const void* pData, std::size_t cb, ImageRef& out, DecodeRoute route) {
  const char* pszLoader = FindLoader(pData, cb, route);
  if (!pszLoader) return UnknownFormat();
  if (IsOwnBmp(pszLoader)) return KVBmp::Read(pData, cb, out);
  if (IsTiffLoader(pszLoader) && !TiffDecodes(pData, cb)) return ReadRefusedTiff(pData, cb, out);
  *out.Out() = vips_image_new_from_buffer(pData, cb, "", "fail_on", VIPS_FAIL_ON_ERROR, "access",
                                          VIPS_ACCESS_SEQUENTIAL, nullptr);
  return out ? 0 : -1;
}

int ThumbnailBuffer(const void* pData, std::size_t cb, int width, int height, VipsSize size, ImageRef& out,
                    DecodeRoute route) {
  const char* pszLoader = FindLoader(pData, cb, route);
  if (!pszLoader) return UnknownFormat();
  if (IsOwnBmp(pszLoader)) {
    ImageRef full;
    if (KVBmp::Read(pData, cb, full) != 0) return -1;
    return vips_thumbnail_image(full.Get(), out.Out(), width, "height", height, "size", size, "no_rotate", TRUE,
                                nullptr);
  }
  if (IsTiffLoader(pszLoader) && !TiffDecodes(pData, cb))
    return ThumbnailOfRefusedTiff(pData, cb, width, height, size, out);
  // The loader's fail level goes in its option string: libvips 8.14 does not
  // pass the thumbnail's own fail_on on to the loader.
  return vips_thumbnail_buffer(const_cast<void*>(pData), cb, out.Out(), width, "height", height, "size", size,
                               "no_rotate", TRUE, "option_string", "fail_on=error", nullptr);
}

const char* FindSourceLoader(VipsSource* pSource, DecodeRoute route) {
  if (!pSource) return nullptr;
  // The few bytes that tell a module's format, or fewer where the file is
  // shorter.
  unsigned char* pFirst = nullptr;
  const gint64 cbFirst = vips_source_sniff_at_most(pSource, &pFirst, kSniffBytes);
  if (cbFirst > 0) LoadModuleFor(pFirst, static_cast<std::size_t>(cbFirst), route);
  const char* pszClass = vips_foreign_find_load_source(pSource);
  const char* pszLoader = pszClass ? vips_nickname_find(g_type_from_name(pszClass)) : nullptr;
  if (pszLoader && HasBufferTwin(pszLoader) && IsLoaderAllowed(pszLoader, route)) return pszLoader;
  // Not a failure: the caller reads the file into memory instead.
  vips_error_clear();
  return nullptr;
}

int LoadSource(VipsSource* pSource, ImageRef& out) {
  if (!TiffDecodes(pSource)) return ReadRefusedTiff(pSource, out);
  *out.Out() = vips_image_new_from_source(pSource, "", "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
  return out ? 0 : -1;
}

int ThumbnailSource(VipsSource* pSource, int width, int height, VipsSize size, ImageRef& out) {
  if (!TiffDecodes(pSource)) {
    std::size_t cb = 0;
    const void* pMap = vips_source_map(pSource, &cb);
    return pMap ? ThumbnailOfRefusedTiff(pMap, cb, width, height, size, out) : -1;
  }
  return vips_thumbnail_source(pSource, out.Out(), width, "height", height, "size", size, "no_rotate", TRUE,
                               "option_string", "fail_on=error", nullptr);
}

bool FitsPixelLimit(VipsImage* image) {
  const auto pixels = static_cast<std::uint64_t>(vips_image_get_width(image)) *
                      static_cast<std::uint64_t>(vips_image_get_height(image));
  return pixels <= kMaxPixels;
}

}  // namespace KVVips
