// The icon extraction object of one file: the icon of the file's type from
// the desktop's icon theme.
#pragma once

#include <string>

#include "platform/com/ObjectRoot.h"
#include "platform/shell/ShellNamespace.h"

class CExtractIcon : public IExtractIconW, public CComObjectRootEx {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) { return QueryInterfaceFor<IExtractIconW>(this, riid, ppv); }

  static HRESULT Create(const std::string& strPath, IExtractIconW** ppExtract);

  // E_FAIL when the theme has no icon for the type.
  HRESULT GetIconLocation(UINT uFlags, LPWSTR pszIconFile, UINT cchMax, int* piIndex, UINT* pwFlags) override;
  HRESULT Extract(LPCWSTR pszFile, UINT nIconIndex, HICON* phiconLarge, HICON* phiconSmall, UINT nIconSize) override;

 private:
  // Icon files are looked up at this size and scaled by Extract.
  static constexpr UINT kLookupSize = 256;

  std::string m_strPath;
};
