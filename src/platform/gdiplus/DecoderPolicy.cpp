#include "platform/gdiplus/DecoderPolicy.h"

#include <string_view>

namespace KVVips {
namespace {

struct SAllowedLoader {
  // The loader's name without its "_buffer" or "_source" ending.
  std::string_view format;
  bool bCoverArt;
  bool bPhoto;
};

// ImageMagick ("magickload") would take almost any file: the decoder only
// lets it in for bytes that are BMP, where libvips has no loader of its own.
// SVG is rendered by librsvg with its default limits, and only from memory or
// a source, never with a base location to resolve references against.
// JPEG 2000, JPEG XL and Radiance are raster pictures that cameras and tools
// write, so they stay on both routes.
constexpr SAllowedLoader kAllowedLoaders[] = {
    {"jpegload", true, true},  {"pngload", true, true},    {"gifload", true, true},
    {"webpload", true, true},  {"tiffload", true, true},   {"heifload", true, true},
    {"kvbmpload", true, true}, {"magickload", true, true}, {"jp2kload", true, true},
    {"jxlload", true, true},   {"radload", true, true},
    {"svgload", false, true},
};

std::string_view FormatOf(std::string_view loader) {
  for (std::string_view suffix : {"_buffer", "_source"}) {
    if (loader.ends_with(suffix)) return loader.substr(0, loader.size() - suffix.size());
  }
  return loader;
}

}  // namespace

bool IsLoaderAllowed(const char* pszLoader, DecodeRoute route) {
  if (!pszLoader) return false;
  const std::string_view format = FormatOf(pszLoader);
  for (const SAllowedLoader& allowed : kAllowedLoaders) {
    if (allowed.format != format) continue;
    return route == DecodeRoute::Photo ? allowed.bPhoto : allowed.bCoverArt;
  }
  return false;
}

}  // namespace KVVips
