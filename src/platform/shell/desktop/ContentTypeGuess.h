// The MIME type of a file as the desktop sees it: GIO's content-type guess
// over the file's name and its first bytes (shared-mime-info's globs and
// magic), and its subclass and alias rules.
#pragma once

#include <cstddef>
#include <string>

class CContentTypeGuess {
 public:
  // The MIME type of the local file, from its name and, for a regular file
  // that can be read, its first bytes; empty when the content is unknown.
  static std::string MimeTypeOf(const std::string& strPath);
  // The same from a name and the bytes given (none for cb 0).
  static std::string MimeTypeOf(const std::string& strName, const void* pData, std::size_t cb);
  // Whether the type is the supertype, one of its aliases, or a subclass of
  // it (image/svg+xml is an application/xml, every text type a text/plain).
  static bool IsA(const std::string& strType, const std::string& strSupertype);
};
