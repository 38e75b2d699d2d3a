// The pictures the namespace makes of a file: its thumbnail from the
// desktop's thumbnailer for its type, and the icon of its type from the icon
// theme. Every picture fits the size asked for (its longer side at most that
// many pixels).
#pragma once

#include <string>

#include "platform/shell/ShellNamespace.h"

class CItemImages {
 public:
  // Whether a thumbnailer is registered for the file's type.
  static bool HasThumbnailer(const std::string& strPath);
  static HRESULT Thumbnail(const std::string& strPath, UINT uSize, HBITMAP* phbm);
  // The icon theme's file for the file's type at about uSize pixels; empty
  // when the theme has none.
  static std::string IconFile(const std::string& strPath, UINT uSize);
  // The picture of an icon file (PNG or SVG), with its transparency.
  static HRESULT Icon(const std::string& strIconFile, UINT uSize, HICON* phicon);
  // The icon of the file's type, on white.
  static HRESULT IconBitmap(const std::string& strPath, UINT uSize, HBITMAP* phbm);
};
