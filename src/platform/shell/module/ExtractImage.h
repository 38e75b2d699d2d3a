// The thumbnail extraction object of one file: GetLocation names the file and
// takes the size, Extract runs the desktop's thumbnailer for the file's type.
#pragma once

#include <string>

#include "platform/com/ObjectRoot.h"
#include "platform/shell/ShellNamespace.h"

class CExtractImage : public IExtractImage, public CComObjectRootEx {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) { return QueryInterfaceFor<IExtractImage>(this, riid, ppv); }

  static HRESULT Create(const std::string& strPath, IExtractImage** ppExtract);

  // HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) when the path does not fit
  // cch characters.
  HRESULT GetLocation(LPWSTR pszPathBuffer, DWORD cch, DWORD* pdwPriority, const SIZE* prgSize, DWORD dwRecClrDepth,
                      DWORD* pdwFlags) override;
  // E_UNEXPECTED before GetLocation gave a size.
  HRESULT Extract(HBITMAP* phBmpThumbnail) override;

 private:
  std::string m_strPath;
  UINT m_uSize = 0;
};
