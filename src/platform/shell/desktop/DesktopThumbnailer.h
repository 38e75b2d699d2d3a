// A thumbnail of a local file from the desktop's thumbnailers: the file's
// MIME type picks a .thumbnailer entry, its program runs under limits
// (ThumbnailerProcess.h) and writes a picture into a private folder, and
// that picture becomes a bitmap handle of at most the asked size.
#pragma once

#include <string>

#include "platform/gdiplus/GdiHandles.h"
#include "platform/shell/desktop/ThumbnailerProcess.h"

class CDesktopThumbnailer {
 public:
  // No thumbnailer is registered for the file's type, or its type is
  // unknown: HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED).
  static const HRESULT kNoThumbnailer;
  // The thumbnailer overran its time: HRESULT_FROM_WIN32(ERROR_TIMEOUT).
  static const HRESULT kTimedOut;
  // Most bytes of a thumbnailer's picture that are read.
  static constexpr long long kMaxPictureBytes = 64LL << 20;

  // The thumbnail of the file at strPath, fitted into uSize × uSize with
  // its aspect kept and composed over white, as a new bitmap handle that
  // the caller frees with DeleteObject. E_INVALIDARG for a null phBitmap,
  // a size of 0, or a path that is not a regular file (its errno's code when
  // it cannot be resolved); kNoThumbnailer; kTimedOut; E_FAIL when the
  // thumbnailer fails or writes nothing readable as a picture (a symbolic
  // link, a file over kMaxPictureBytes, bytes no decoder takes);
  // E_OUTOFMEMORY for a picture too large to decode. Safe on any thread.
  static HRESULT MakeThumbnail(const std::string& strPath, UINT uSize, HBITMAP* phBitmap);
  // The same with other limits (the time limit of tests).
  static HRESULT MakeThumbnail(const std::string& strPath, UINT uSize, const SThumbnailerLimits& limits,
                               HBITMAP* phBitmap);

  // The file's MIME type as the desktop guesses it; empty when unknown.
  static std::string MimeTypeOf(const std::string& strPath);
};
