/*
 * Builds the error that the application-folder resolver throws, keeping a Win32 code and a
 * category and preparing its what() text once, at construction.
 */
#include "appfolders/TarnSXSError.h"

#include <cstdio>

#include "logger/KVDescriptions.h"
#include "platform/system/TextConversion.h"

CTarnSXSError::CTarnSXSError(LONG lCode, DWORD dwCategory) : m_lCode(lCode), m_dwCategory(dwCategory) {
  const std::string strMessage = Utf8FromWide(KVRuntimeLogger::GetSystemMessageText(ToHresult()));
  char szText[1024];
  // The text is cut to 1023 bytes when the system message is long.
  std::snprintf(szText, sizeof(szText), "CTarnSXSError 0x%.8X -> 0x%.8X [ %s ]", static_cast<unsigned>(m_lCode),
                static_cast<unsigned>(m_dwCategory), strMessage.c_str());
  m_strWhat = szText;
}

HRESULT CTarnSXSError::ToHresult() const { return HRESULT_FROM_WIN32(static_cast<unsigned long>(m_lCode)); }

const char* CTarnSXSError::what() const noexcept { return m_strWhat.c_str(); }
