/*
 * A shell icon-extraction object for one path. GetIconLocation finds the icon file of the path's
 * MIME type at 256 pixels and returns that file's path as the location. Extract receives that
 * location back as pszFile and decodes it into an HICON of the requested size.
 */
#include "platform/shell/module/ExtractIcon.h"

#include "platform/shell/module/ItemImages.h"
#include "platform/shell/module/ShellObjectSupport.h"
#include "platform/system/TextConversion.h"

HRESULT CExtractIcon::Create(const std::string& strPath, IExtractIconW** ppExtract) {
  return CreateShellObject<CExtractIcon>(ppExtract, [&](CExtractIcon& o) { o.m_strPath = strPath; });
}

HRESULT CExtractIcon::GetIconLocation(UINT, LPWSTR pszIconFile, UINT cchMax, int* piIndex, UINT* pwFlags) {
  if (!pszIconFile || !piIndex) return E_POINTER;
  *piIndex = 0;
  if (pwFlags) *pwFlags = 0;
  if (cchMax) pszIconFile[0] = L'\0';
  try {
    const std::string strIconFile = CItemImages::IconFile(m_strPath, kLookupSize);
    if (strIconFile.empty()) return E_FAIL;
    return CopyWideText(strIconFile, pszIconFile, cchMax);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CExtractIcon::Extract(LPCWSTR pszFile, UINT, HICON* phiconLarge, HICON* phiconSmall, UINT nIconSize) {
  if (phiconSmall) *phiconSmall = nullptr;
  if (!phiconLarge) return E_POINTER;
  *phiconLarge = nullptr;
  if (!pszFile || !*pszFile) return E_INVALIDARG;
  // The low word is the large icon's size. The high word, the small size, is not used, because
  // phiconSmall always gets null.
  const UINT uSize = nIconSize & 0xFFFF;
  if (!uSize) return E_INVALIDARG;
  try {
    // Only allocation failure is caught, and it is turned into E_OUTOFMEMORY.
    return CItemImages::Icon(Utf8FromWide(pszFile), uSize, phiconLarge);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
