// Types shared by the extractor, the per-source extractors and the store: the
// format word with its output formats and flags, the source of a thumbnail,
// the status of the frame-based extractors, and the component's own codes.
#pragma once

#include "platform/com/ComTypes.h"

// The component's own result codes (interface facility).
inline constexpr HRESULT KV_E_INVALID_URI = static_cast<HRESULT>(0x8004FFFBu);

// Bits 0-7 of the format word: the output format.
enum KVTHUMBNAIL_FORMAT : LONG {
  Format_Any = 0,
  Format_BMP = 1,
  Format_PNG = 2,
  Format_JPEG_LQ = 3,
  Format_JPEG_HQ = 4,
};

// Bits 8-14 of the format word; bits 15-31 must be 0.
inline constexpr LONG KVTHUMBNAIL_FLAG_PREFER_EXIF = 0x0100;
inline constexpr LONG KVTHUMBNAIL_FLAG_ALLOW_SMALLER = 0x0200;
inline constexpr LONG KVTHUMBNAIL_FLAG_USE_SHELL = 0x0400;
inline constexpr LONG KVTHUMBNAIL_FLAG_SHELL_ONLY = 0x0800;
inline constexpr LONG KVTHUMBNAIL_FLAG_SHELL_NO_ICONS = 0x1000;
inline constexpr LONG KVTHUMBNAIL_FLAG_SHELL_NO_THUMBNAILS = 0x2000;
inline constexpr LONG KVTHUMBNAIL_FLAG_ALLOW_TRANSPARENT = 0x4000;
inline constexpr LONG KVTHUMBNAIL_FORMAT_RESERVED_BITS = static_cast<LONG>(0xFFFF8000u);

// Image export codes of the image-processing library.
inline constexpr LONG KVIMAGE_EXPORT_KEEP = 0;
inline constexpr LONG KVIMAGE_EXPORT_BMP = 1;
inline constexpr LONG KVIMAGE_EXPORT_JPEG = 2;
inline constexpr LONG KVIMAGE_EXPORT_PNG = 5;

enum KVTHUMBNAIL_EXTRACT_SOURCE : LONG {
  KVTHUMBNAIL_EXTRACT_SOURCE_UNKNOWN = 0,
  KVTHUMBNAIL_EXTRACT_SOURCE_ORIGINAL = 1,
  KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_DIRECT = 2,
  KVTHUMBNAIL_EXTRACT_SOURCE_METADATA_URI = 3,
  KVTHUMBNAIL_EXTRACT_SOURCE_SHELL = 4,
};

enum KVExtractStatus : LONG {
  KVExtractStatusNotTried = 0,
  KVExtractStatusFailed = 4,
  KVExtractStatusSucceeded = 5,
};
