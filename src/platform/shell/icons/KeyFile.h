// A desktop-entry style key file (index.theme, settings.ini) read with GLib's
// key-file parser. Lists are separated by commas, as the icon theme files
// write them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/com/ComTypes.h"
#include "platform/shell/glib/GLibHolders.h"

class CKeyFile {
 public:
  CKeyFile();

  // Reads the file at strPath; the HRESULT of the GLib error otherwise.
  HRESULT Load(const std::string& strPath);

  std::optional<std::string> String(const char* pszGroup, const char* pszKey) const;
  std::optional<int> Integer(const char* pszGroup, const char* pszKey) const;
  // The list's items without empty ones (a trailing comma is common); an
  // absent key is an empty list.
  std::vector<std::string> List(const char* pszGroup, const char* pszKey) const;
  bool HasGroup(const char* pszGroup) const;

 private:
  KVGLib::KeyFilePtr m_pKeyFile;
};
