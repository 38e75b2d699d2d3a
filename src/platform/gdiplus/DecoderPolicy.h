// Which decoders a picture may reach, by the route it came in on. The allowed
// decoders of every route are listed in one table (DecoderPolicy.cpp); a
// decoder that no route names is never run, whatever the bytes say they are.
#pragma once

namespace KVVips {

enum class DecodeRoute {
  // A picture that comes with something else: cover art in tags (embedded or
  // linked), a picture a caller hands the store, an EXIF thumbnail, and the
  // component's own encoded results. Raster formats only. The default
  // wherever a route is not named.
  CoverArt,
  // A file thumbnailed as a photo: the raster formats, and SVG, which users
  // expect to see as a picture of its own.
  Photo,
};

// Whether the loader named by its short name ("jpegload_buffer",
// "svgload_source", "kvbmpload" for our own BMP reader) may decode on the
// route. Document formats (PDF, PostScript) are on no route.
bool IsLoaderAllowed(const char* pszLoader, DecodeRoute route);

}  // namespace KVVips
