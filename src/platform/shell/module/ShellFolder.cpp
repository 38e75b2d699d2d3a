/*
 * Turns display names into item id lists, and id lists back into full paths, for the desktop and
 * for file-system folders. Every method goes through PathOfItem: an empty result means the name or
 * id list is not acceptable in this folder and gives E_INVALIDARG. ParseDisplayName and
 * BindToObject check with stat at each call that the item exists.
 */
#include "platform/shell/module/ShellFolder.h"

#include <sys/stat.h>

#include <cwchar>
#include <new>

#include "platform/com/ComApi.h"
#include "platform/com/ComObject.h"
#include "platform/shell/module/ExtractIcon.h"
#include "platform/shell/module/ExtractImage.h"
#include "platform/shell/module/ItemIdList.h"
#include "platform/shell/module/ItemImages.h"
#include "platform/shell/module/ShellObjectSupport.h"
#include "platform/com/WinError.h"
#include "platform/system/TextConversion.h"

namespace {

bool Exists(const std::string& strPath, bool bFolder) {
  struct stat st {};
  if (stat(strPath.c_str(), &st) != 0) return false;
  // A file test takes anything stat reaches, folders included; a folder test also needs S_ISDIR,
  // and stat follows symbolic links.
  return bFolder ? S_ISDIR(st.st_mode) : true;
}

const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

}  // namespace

HRESULT CShellFolder::Create(const std::string& strFolder, IShellFolder** ppFolder) {
  return CreateShellObject<CShellFolder>(ppFolder, [&](CShellFolder& o) { o.m_strFolder = strFolder; });
}

std::string CShellFolder::PathOfItem(LPCITEMIDLIST pidl) const {
  const std::optional<std::string> name = CItemIdList::PathOf(pidl);
  if (!name) return {};
  // On the desktop only absolute names are paths: "/home/a.txt" stays as it is, and "a.txt" gives
  // empty.
  if (m_strFolder.empty()) return name->front() == '/' ? *name : std::string();
  // Inside a folder a name is one component, so "sub/a.txt" is refused.
  if (name->find('/') != std::string::npos) return {};
  // A separator is added only where the folder lacks one: "/home" and "a.txt" give "/home/a.txt",
  // and "/" and "a.txt" give "/a.txt".
  return m_strFolder + (m_strFolder.back() == '/' ? "" : "/") + *name;
}

HRESULT CShellFolder::ParseDisplayName(HWND, IBindCtx*, LPWSTR pszDisplayName, ULONG* pchEaten,
                                       PIDLIST_RELATIVE* ppidl, ULONG* pdwAttributes) {
  if (!ppidl) return E_POINTER;
  *ppidl = nullptr;
  if (!pszDisplayName || !*pszDisplayName) return E_INVALIDARG;
  try {
    const std::string strName = Utf8FromWide(pszDisplayName);
    LPITEMIDLIST pidl = CItemIdList::Make(strName);
    if (!pidl) return E_INVALIDARG;
    const std::string strPath = PathOfItem(pidl);
    // The id list is freed on this path because the caller owns it only on success. A name that is
    // not acceptable is an argument error; an acceptable one that names nothing is not-found.
    if (strPath.empty() || !Exists(strPath, false)) {
      CoTaskMemFree(pidl);
      return strPath.empty() ? E_INVALIDARG : kNotFound;
    }
    // The whole display name always counts as eaten.
    if (pchEaten) *pchEaten = static_cast<ULONG>(std::wcslen(pszDisplayName));
    if (pdwAttributes) *pdwAttributes = 0;
    *ppidl = pidl;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CShellFolder::BindToObject(LPCITEMIDLIST pidl, IBindCtx*, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IShellFolder) return E_NOINTERFACE;
  try {
    const std::string strPath = PathOfItem(pidl);
    if (strPath.empty()) return E_INVALIDARG;
    if (!Exists(strPath, true)) return kNotFound;
    return Create(strPath, reinterpret_cast<IShellFolder**>(ppv));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CShellFolder::GetUIObjectOf(HWND, UINT cidl, LPCITEMIDLIST* apidl, REFIID riid, UINT*, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Objects are made for exactly one item; zero or several items are an argument error.
  if (cidl != 1 || !apidl) return E_INVALIDARG;
  try {
    const std::string strPath = PathOfItem(apidl[0]);
    if (strPath.empty()) return E_INVALIDARG;
    if (riid == IID_IExtractImage) {
      // E_NOINTERFACE here tells the caller that this type has no thumbnailer.
      if (!CItemImages::HasThumbnailer(strPath)) return E_NOINTERFACE;
      return CExtractImage::Create(strPath, reinterpret_cast<IExtractImage**>(ppv));
    }
    if (riid == IID_IExtractIconW) return CExtractIcon::Create(strPath, reinterpret_cast<IExtractIconW**>(ppv));
    return E_NOINTERFACE;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
