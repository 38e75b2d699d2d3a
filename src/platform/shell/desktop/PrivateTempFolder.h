// A folder of this process's own under $TMPDIR (or /tmp), mode 0700, that
// is removed with everything in it when the holder goes, whatever a
// program run in it left there.
#pragma once

#include <string>

#include "platform/com/ComTypes.h"

class CPrivateTempFolder {
 public:
  CPrivateTempFolder() = default;
  CPrivateTempFolder(const CPrivateTempFolder&) = delete;
  CPrivateTempFolder& operator=(const CPrivateTempFolder&) = delete;
  ~CPrivateTempFolder();

  // Makes the folder, named from the prefix; its path has no symbolic link
  // in it. The error of mkdtemp as an HRESULT on failure.
  HRESULT Create(const char* pszPrefix);
  // Empty before Create succeeded.
  const std::string& Path() const { return m_strPath; }

 private:
  std::string m_strPath;
};
