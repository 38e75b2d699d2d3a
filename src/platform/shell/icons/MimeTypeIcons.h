// The icon names of a MIME type, from shared-mime-info's tables: the type's
// own icon, its generic icon, and the generic icons of text and of any file.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CMimeTypeIcons {
 public:
  // Reads mime/icons, mime/generic-icons and mime/aliases below each of
  // dataDirs; an entry of an earlier directory wins over a later one.
  explicit CMimeTypeIcons(const std::vector<std::string>& dataDirs);

  // The tables of the process's data directories, read once for the
  // environment at first use (and anew should the XDG variables change).
  static std::shared_ptr<const CMimeTypeIcons> ForProcess();

  // The canonical type of an alias ("application/x-pdf" is
  // "application/pdf"), in lower case; the type itself when it is none.
  std::string Unalias(const std::string& strMimeType) const;

  // The names to try, in order: the type's own icon (the icons table, else
  // the type with "/" as "-"), its generic icon (the generic-icons table,
  // else "<media>-x-generic"), "text-x-generic" for text, and
  // "application-x-generic". Each name once.
  std::vector<std::string> IconNames(const std::string& strMimeType) const;

 private:
  using CTable = std::unordered_map<std::string, std::string>;

  std::vector<std::string> m_dataDirs;
  CTable m_icons;
  CTable m_genericIcons;
  CTable m_aliases;
};
