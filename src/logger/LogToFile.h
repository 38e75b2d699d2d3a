// The log-file sink: one line of UTF-8 text per record, appended to the file
// that the registry value "LogFile" under
// HKEY_LOCAL_MACHINE\SOFTWARE\Tarn\KVRuntimeLogger names. The value is read
// once, on the process's first log call.
//
// Each line goes to the file with one write(2) on a descriptor opened with
// O_APPEND, under a lock: lines of several threads and of several processes
// never interleave.
#pragma once

#include <mutex>
#include <string>

#include "logger/IKVRuntimeLogger.h"

namespace KVRuntimeLogger {

class CLogToFile final : public IKVRuntimeLogger {
 public:
  // The process's sink; never destroyed before the loggers that use it.
  static CLogToFile& Instance();

  // Opens strPath for appending (created when missing); an empty path or a
  // file that cannot be opened leaves the sink disabled.
  explicit CLogToFile(const std::wstring& strPath);
  ~CLogToFile();
  CLogToFile(const CLogToFile&) = delete;
  CLogToFile& operator=(const CLogToFile&) = delete;

  bool IsEnabled() const { return m_fd >= 0; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  // A static object: the counts are constants and nothing is ever freed.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  // "SEV: %d, CAT: %s, PID: %d, TID: %d, FILE: %s, LINE: %d, FUNC: %s, MSG: %s"
  HRESULT Log(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile, LONG lLine,
              BSTR bstrFunction, BSTR bstrMessage) override;
  // Profiles and events are for the external logger only.
  HRESULT LogProfile(LONG, BSTR, LONG, BSTR, LONG, BSTR, BSTR, DWORD, DWORD, double, double, double) override {
    return S_OK;
  }
  HRESULT LogEvent(LONG, BSTR, LONG, LONG, BSTR, DWORD, DWORD, BSTR, BSTR, VARIANT_BOOL) override { return S_OK; }

  // The record as one line, end of line included.
  static std::string FormatLine(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile,
                                LONG lLine, BSTR bstrFunction, BSTR bstrMessage);
  // Writes all of text to fd; false when a write fails.
  static bool WriteAll(int fd, const std::string& text);
  // The registry's "LogFile" value; empty when it is missing, empty or not a string.
  static std::wstring ReadLogFileSetting();

 private:
  std::mutex m_lock;  // one line at a time
  int m_fd = -1;
};

}  // namespace KVRuntimeLogger
