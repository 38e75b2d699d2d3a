/*
 * Formats the error lines of the checked-step macros and writes them at error severity at the
 * caller's source location. Each function does nothing when the thread has no logger.
 */
#include "logger/KVCheckedSteps.h"

#include "logger/KVDescriptions.h"

namespace KVRuntimeLogger {

void LogFailedStep(LPCWSTR pszCategory, const std::source_location& where, HRESULT hr, LPCWSTR pszKind,
                   LPCWSTR pszText) {
  CKVRuntimeLoggerAPI* pLogger = GetThreadLogger();
  if (!pLogger) return;
  // For KV_CHECK_CALL(hr, Step()) failing with E_FAIL, the line reads "ERROR: hr=0x80004005
  // (\"…\"), from call Step()".
  LogAt(pLogger, LogSeverityError, pszCategory, where,
        Format(L"ERROR: hr=0x%08X (\"%ls\"), from %ls %ls", static_cast<unsigned>(hr),
               GetSystemMessageText(hr).c_str(), pszKind, pszText));
}

void LogNullPointer(LPCWSTR pszCategory, const std::source_location& where, bool bRetval, LPCWSTR pszName) {
  CKVRuntimeLoggerAPI* pLogger = GetThreadLogger();
  if (!pLogger) return;
  // Only the prefix differs between an output and an input pointer.
  LogAt(pLogger, LogSeverityError, pszCategory, where,
        Format(bRetval ? L"ERROR: retval pointer %ls is null" : L"ERROR: pointer %ls is null", pszName));
}

void LogFalseCondition(LPCWSTR pszCategory, const std::source_location& where, LPCWSTR pszText) {
  CKVRuntimeLoggerAPI* pLogger = GetThreadLogger();
  if (!pLogger) return;
  // cond is the condition's source text, as the macro stringized it.
  LogAt(pLogger, LogSeverityError, pszCategory, where, Format(L"ERROR: %ls is false", pszText));
}

}  // namespace KVRuntimeLogger
