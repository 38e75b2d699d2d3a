// The shell item of one file, which makes its images: the thumbnail from the
// desktop's thumbnailer, else the icon of its type.
#pragma once

#include <string>

#include "platform/com/ObjectRoot.h"
#include "platform/shell/ShellNamespace.h"

class CShellItem : public IShellItem, public IShellItemImageFactory, public CComObjectRootEx {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IShellItem, IShellItemImageFactory>(this, riid, ppv);
  }

  // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when strPath names nothing.
  static HRESULT Create(const std::string& strPath, REFIID riid, void** ppv);

  // The thumbnail; without one (or with SIIGBF_ICONONLY) the icon on white,
  // unless SIIGBF_THUMBNAILONLY. The longer side fits the longer of size's.
  HRESULT GetImage(SIZE size, int flags, HBITMAP* phbm) override;

 private:
  std::string m_strPath;
};
