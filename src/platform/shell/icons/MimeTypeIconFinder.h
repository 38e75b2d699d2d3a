// The icon file of a MIME type as the desktop's file manager shows it.
#pragma once

#include <string>

class CMimeTypeIconFinder {
 public:
  // The full path of the icon of strMimeType at nSize pixels, from the
  // desktop's icon theme; empty when no icon is found (or none installed).
  static std::string IconFileForMimeType(const std::string& strMimeType, int nSize) noexcept;
};
