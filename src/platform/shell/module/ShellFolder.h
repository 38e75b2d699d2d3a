// A folder of the namespace: the desktop (m_strFolder empty), which parses
// absolute paths, or a file-system folder, which parses the names in it. Its
// items' objects extract their thumbnail (IExtractImage, only for a type
// that has a thumbnailer) or the icon of their type (IExtractIconW).
#pragma once

#include <string>

#include "platform/com/ObjectRoot.h"
#include "platform/shell/ShellNamespace.h"

class CShellFolder : public IShellFolder, public CComObjectRootEx {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) { return QueryInterfaceFor<IShellFolder>(this, riid, ppv); }

  // A new folder object for strFolder (empty: the desktop).
  static HRESULT Create(const std::string& strFolder, IShellFolder** ppFolder);

  // Fails with HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) for a name that
  // names nothing; the desktop takes absolute paths only, a folder names
  // without a '/'.
  HRESULT ParseDisplayName(HWND hwnd, IBindCtx* pbc, LPWSTR pszDisplayName, ULONG* pchEaten,
                           PIDLIST_RELATIVE* ppidl, ULONG* pdwAttributes) override;
  HRESULT BindToObject(LPCITEMIDLIST pidl, IBindCtx* pbc, REFIID riid, void** ppv) override;
  HRESULT GetUIObjectOf(HWND hwndOwner, UINT cidl, LPCITEMIDLIST* apidl, REFIID riid, UINT* rgfReserved,
                        void** ppv) override;

 private:
  // The full path of an id list of this folder; empty when malformed.
  std::string PathOfItem(LPCITEMIDLIST pidl) const;

  std::string m_strFolder;
};
