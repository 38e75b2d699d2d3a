/*
 * Makes the item object for an existing absolute path and serves its image. The thumbnail is tried
 * first and the icon on white is the fallback, as the flags allow.
 */
#include "platform/shell/module/ShellItem.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/com/ComPtr.h"
#include "platform/com/WinError.h"
#include "platform/shell/module/ItemImages.h"
#include "platform/shell/module/ShellObjectSupport.h"

HRESULT CShellItem::Create(const std::string& strPath, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  struct stat st {};
  if (strPath.empty() || strPath.front() != '/') return E_INVALIDARG;
  // Any stat failure, not only a missing file, is reported as not found.
  if (stat(strPath.c_str(), &st) != 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  CComPtr<IShellItem> pItem;
  const HRESULT hr = CreateShellObject<CShellItem>(&pItem, [&](CShellItem& o) { o.m_strPath = strPath; });
  if (FAILED(hr)) return hr;
  // The object is made as IShellItem and then asked for riid, so for an unsupported riid pItem's
  // release ends it.
  return pItem->QueryInterface(riid, ppv);
}

HRESULT CShellItem::GetImage(SIZE size, int flags, HBITMAP* phbm) {
  if (!phbm) return E_POINTER;
  *phbm = nullptr;
  if (size.cx <= 0 || size.cy <= 0) return E_INVALIDARG;
  const bool bIconOnly = flags & SIIGBF_ICONONLY, bThumbnailOnly = flags & SIIGBF_THUMBNAILONLY;
  if (bIconOnly && bThumbnailOnly) return E_INVALIDARG;
  // For 64 by 32 the images are asked for at 64.
  const UINT uSize = static_cast<UINT>(std::max(size.cx, size.cy));
  try {
    HRESULT hr = E_FAIL;
    if (!bIconOnly) hr = CItemImages::Thumbnail(m_strPath, uSize, phbm);
    // With SIIGBF_ICONONLY hr stays E_FAIL, so the icon is made.
    if (SUCCEEDED(hr) || bThumbnailOnly) return hr;
    return CItemImages::IconBitmap(m_strPath, uSize, phbm);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
