// Logs a failed result when the scope that holds it ends:
//
//   HRESULT hr = S_OK;
//   ExitScopeResultLogger exitLog(LogSeverityError, KV_LOG_CATEGORY, hr);
//   KV_CHECK_CALL(hr, Step());   // a failure logs here and again at exit
//
// The line names the function of the place where the logger was made.
#pragma once

#include <source_location>

#include "logger/KVRuntimeLoggerAPI.h"

namespace KVRuntimeLogger {

class ExitScopeResultLogger {
 public:
  // hrResult is read when the scope ends; pszCategory and pszScopeName must
  // outlive the logger (string literals do).
  ExitScopeResultLogger(LONG lSeverity, LPCWSTR pszCategory, const HRESULT& hrResult, LPCWSTR pszScopeName = nullptr,
                        const std::source_location& where = std::source_location::current())
      : m_lSeverity(lSeverity), m_pszCategory(pszCategory), m_pszScopeName(pszScopeName), m_hrResult(hrResult),
        m_where(where) {}
  // "%s failed on exit scope (%s): HRESULT 0x%08x (\"%s\")" for a failure, or
  // without the parentheses when there is no scope name.
  ~ExitScopeResultLogger();
  ExitScopeResultLogger(const ExitScopeResultLogger&) = delete;
  ExitScopeResultLogger& operator=(const ExitScopeResultLogger&) = delete;

  // Nothing is logged at exit.
  void Dismiss() { m_bDismissed = true; }

 private:
  LONG m_lSeverity;
  LPCWSTR m_pszCategory;
  LPCWSTR m_pszScopeName;
  const HRESULT& m_hrResult;
  std::source_location m_where;
  bool m_bDismissed = false;
};

}  // namespace KVRuntimeLogger
