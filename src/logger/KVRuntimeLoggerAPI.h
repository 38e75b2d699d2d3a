// The runtime logger: one logger object per thread, chosen once per thread
// (an external logger registered in the running object table as
// "KVRuntimeLogger", else the log file named in the registry, else none).
// Every log site asks for the thread's logger first and does nothing without
// one, so a thread without a sink pays one thread-local read per log call.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "platform/com/ComTypes.h"

namespace KVRuntimeLogger {

enum LogSeverity : LONG {
  LogSeverityTrace = 0,
  LogSeverityInfo = 1,
  LogSeverityWarning = 2,
  LogSeverityError = 3,
  LogSeverityFatal = 4,
};

// The per-thread logger object. Created on the thread's first log call.
class CKVRuntimeLoggerAPI {
 public:
  virtual void Log(LONG lSeverity, LPCWSTR pszCategory, LPCWSTR pszFile, LONG lLine, LPCWSTR pszFunction,
                   LPCWSTR pszMessage) = 0;
  virtual void LogProfile(LONG lSeverity, LPCWSTR pszCategory, LPCWSTR pszFile, LONG lLine, LPCWSTR pszFunction,
                          LPCWSTR pszName, ULONGLONG ullCount, double dTime1, double dTime2, double dTime3) = 0;
  virtual void LogEvent(LONG lSeverity, LPCWSTR pszCategory, DWORD dwProcessId, DWORD dwThreadId,
                        LPCWSTR pszOwnerType, LONGLONG llOwnerAddress, LPCWSTR pszMember, LPCWSTR pszValue,
                        bool bFlag) = 0;
  virtual LONG AskQuestion(LONG lSeverity, LPCWSTR pszCategory, LPCWSTR pszFile, LONG lLine, LPCWSTR pszFunction,
                           LPCWSTR pszQuestion, LPCWSTR pszText, LONG lDefaultAnswer, bool bRemember) = 0;
  virtual void CreateDump(LONG lSeverity, LPCWSTR pszCategory, LPCWSTR pszFile, LONG lLine, LPCWSTR pszFunction,
                          LPCWSTR pszMessage, DWORD dwThreadId) = 0;
  virtual LONGLONG GetFrequency() = 0;
  virtual LONGLONG GetCounter() = 0;
  virtual ~CKVRuntimeLoggerAPI() = default;
};

// The calling thread's logger, or null when the thread has no sink.
CKVRuntimeLoggerAPI* GetThreadLogger();

// printf-style wide formatting with no length limit (%ls for wide strings).
std::wstring Format(const wchar_t* pszFormat, ...);

// The file name of a source path ("KVThumbnailIconExtractor.cpp").
std::wstring SourceFileName(const char* pszPath);
// The qualified function name of a compiler signature
// ("CKVThumbnailIconExtractor::ExtractThumbnail").
std::wstring FunctionName(const char* pszSignature);

// Logs one record with the file, line and function of a source location;
// nothing when pLogger is null.
void LogAt(CKVRuntimeLoggerAPI* pLogger, LONG lSeverity, LPCWSTR pszCategory, const std::source_location& where,
           std::wstring_view message);

// LogAt on the thread's logger, for destructors: does nothing without a
// logger and never throws (a failed log is dropped).
void LogQuietly(LONG lSeverity, LPCWSTR pszCategory, const std::source_location& where,
                std::wstring_view message) noexcept;

// A format string together with the place that logs it.
struct FormatAt {
  FormatAt(const wchar_t* f, const std::source_location& l = std::source_location::current()) : fmt(f), where(l) {}
  const wchar_t* fmt;
  std::source_location where;
};

// Log(severity, category, L"format", args...): formats only when the thread
// has a logger. Without arguments the text is logged verbatim.
template <class... Args>
void Log(LONG lSeverity, LPCWSTR pszCategory, FormatAt format, Args... args) {
  CKVRuntimeLoggerAPI* pLogger = GetThreadLogger();
  if (!pLogger) return;
  if constexpr (sizeof...(Args) == 0) {
    LogAt(pLogger, lSeverity, pszCategory, format.where, format.fmt ? format.fmt : L"");
  } else {
    LogAt(pLogger, lSeverity, pszCategory, format.where, Format(format.fmt, args...));
  }
}

}  // namespace KVRuntimeLogger
