// Logs the value an out-parameter returns with when the scope ends:
//
//   LogOutParameterOnExit<KVTHUMBNAIL_EXTRACT_SOURCE, SConvertThumbnailExtractSourceToString>
//       logSource(peSource, L"peSource", LogSeverityInfo, KV_LOG_CATEGORY);
//
// Converter is default-constructible and turns a value into text:
// Converter()(value) gives a std::wstring or a wide C string.
#pragma once

#include <source_location>
#include <string>

#include "logger/KVRuntimeLoggerAPI.h"

namespace KVRuntimeLogger {

inline std::wstring ConvertedText(const std::wstring& strText) { return strText; }
inline std::wstring ConvertedText(LPCWSTR pszText) { return pszText ? pszText : L""; }

template <class T, class Converter>
class LogOutParameterOnExit {
 public:
  // A null pOut is logged at once ("out parameter NAME pointer is NULL") and
  // nothing at exit. pszName and pszCategory must outlive the logger.
  LogOutParameterOnExit(T* pOut, LPCWSTR pszName, LONG lSeverity, LPCWSTR pszCategory,
                        const std::source_location& where = std::source_location::current())
      : m_pOut(pOut), m_pszName(pszName), m_lSeverity(lSeverity), m_pszCategory(pszCategory), m_where(where) {
    if (!m_pOut && GetThreadLogger()) {
      LogQuietly(m_lSeverity, m_pszCategory, m_where, L"out parameter " + std::wstring(m_pszName) + L" pointer is NULL");
    }
  }
  // "return with out parameter NAME = TEXT"
  ~LogOutParameterOnExit() {
    if (!m_pOut || !GetThreadLogger()) return;
    try {
      LogQuietly(m_lSeverity, m_pszCategory, m_where,
                   L"return with out parameter " + std::wstring(m_pszName) + L" = " + ConvertedText(Converter()(*m_pOut)));
    } catch (...) {
    }
  }
  LogOutParameterOnExit(const LogOutParameterOnExit&) = delete;
  LogOutParameterOnExit& operator=(const LogOutParameterOnExit&) = delete;

 private:
  T* m_pOut;
  LPCWSTR m_pszName;
  LONG m_lSeverity;
  LPCWSTR m_pszCategory;
  std::source_location m_where;
};

}  // namespace KVRuntimeLogger
