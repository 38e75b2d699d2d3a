/*
 * Converts UTF-8 text into a caller's fixed buffer of wide characters.
 */
#include "platform/shell/module/ShellObjectSupport.h"

#include <algorithm>

#include "platform/com/WinError.h"
#include "platform/system/TextConversion.h"

HRESULT CopyWideText(const std::string& strUtf8, LPWSTR pszOut, std::size_t cch) {
  if (!pszOut || cch == 0) return E_INVALIDARG;
  // The buffer is emptied first, so every failure after this leaves an empty string.
  pszOut[0] = L'\0';
  try {
    const std::wstring strWide = WideFromUtf8(strUtf8);
    // cch counts the ending null: 5 characters need a cch of at least 6.
    if (strWide.size() >= cch) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    std::copy(strWide.begin(), strWide.end(), pszOut);
    pszOut[strWide.size()] = L'\0';
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
