/*
 * A thumbnail-extraction object for one path. GetLocation records the longer side of the requested
 * size and returns the path. Extract runs the thumbnailer at that size, so GetLocation must
 * succeed first.
 */
#include "platform/shell/module/ExtractImage.h"

#include <algorithm>
#include <new>

#include "platform/com/ComObject.h"
#include "platform/shell/module/ItemImages.h"
#include "platform/shell/module/ShellObjectSupport.h"

HRESULT CExtractImage::Create(const std::string& strPath, IExtractImage** ppExtract) {
  return CreateShellObject<CExtractImage>(ppExtract, [&](CExtractImage& o) { o.m_strPath = strPath; });
}

HRESULT CExtractImage::GetLocation(LPWSTR pszPathBuffer, DWORD cch, DWORD*, const SIZE* prgSize, DWORD, DWORD*) {
  if (!pszPathBuffer || !prgSize) return E_POINTER;
  if (prgSize->cx <= 0 || prgSize->cy <= 0) return E_INVALIDARG;
  // For example, 256×192 gives 256. The size is kept even if the path copy below fails.
  m_uSize = static_cast<UINT>(std::max(prgSize->cx, prgSize->cy));
  return CopyWideText(m_strPath, pszPathBuffer, cch);
}

HRESULT CExtractImage::Extract(HBITMAP* phBmpThumbnail) {
  if (!phBmpThumbnail) return E_POINTER;
  *phBmpThumbnail = nullptr;
  // A zero size means GetLocation has not yet accepted a size.
  if (!m_uSize) return E_UNEXPECTED;
  return CItemImages::Thumbnail(m_strPath, m_uSize, phBmpThumbnail);
}
