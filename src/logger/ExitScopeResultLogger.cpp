/*
 * Writes one log line at scope exit when the watched result is a failure and the logger was not
 * dismissed.
 */
#include "logger/ExitScopeResultLogger.h"

#include "logger/KVDescriptions.h"

namespace KVRuntimeLogger {

ExitScopeResultLogger::~ExitScopeResultLogger() {
  // m_hrResult is a reference, so this reads the variable's value at exit, not at construction.
  if (m_bDismissed || SUCCEEDED(m_hrResult)) return;
  if (!GetThreadLogger()) return;
  // Tracing never changes the caller's result, and a destructor must not throw.
  try {
    const std::wstring strFunction = FunctionName(m_where.function_name());
    // The unsigned cast prints e.g. E_FAIL as 0x80004005 rather than as a negative number.
    const auto dwCode = static_cast<unsigned>(m_hrResult);
    const std::wstring strText = GetSystemMessageText(m_hrResult);
    const std::wstring strMessage =
        m_pszScopeName ? Format(L"%ls failed on exit scope (%ls): HRESULT 0x%08x (\"%ls\")", strFunction.c_str(),
                                m_pszScopeName, dwCode, strText.c_str())
                       : Format(L"%ls failed on exit scope: HRESULT 0x%08x (\"%ls\")", strFunction.c_str(), dwCode,
                                strText.c_str());
    LogQuietly(m_lSeverity, m_pszCategory, m_where, strMessage);
  } catch (...) {
  }
}

}  // namespace KVRuntimeLogger
