// The external logger: the object a diagnostics process registers in the
// running object table under "KVRuntimeLogger", so that components of the
// user's other processes send it their records. It writes each record as one
// line in the log file's format to a descriptor (a terminal, a file), keeping
// only records of at least a severity and, when asked, of one category.
// Questions are answered with a fixed answer or the question's default; a
// dump is only noted, since this logger cannot write one.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "logger/IKVRuntimeLogger.h"
#include "platform/com/ObjectRoot.h"

namespace KVRuntimeLogger {

struct SExternalLoggerOptions {
  LONG lMinSeverity = 0;
  std::optional<std::wstring> category;  // only this category, when set
  std::optional<LONG> answer;            // every question's answer, when set
};

class CKVExternalLogger : public IKVRuntimeLogger,
                          public IKVRuntimeLoggerQuestion,
                          public IKVRuntimeLoggerDump,
                          public CComObjectRootEx {
 public:
  // The moniker name under which the logger registers.
  static constexpr const wchar_t* kMonikerName = L"KVRuntimeLogger";

  // A logger writing to fd (not owned) and registered in the running object
  // table: *pdwRegister is its registration, for Unregister. The proxies
  // and stubs of the logger's interfaces are served in this process.
  static HRESULT Start(int fd, const SExternalLoggerOptions& options, DWORD* pdwRegister);
  static HRESULT Unregister(DWORD dwRegister);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IKVRuntimeLogger, IKVRuntimeLoggerQuestion, IKVRuntimeLoggerDump>(this, riid, ppv);
  }

  HRESULT Log(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile, LONG lLine,
              BSTR bstrFunction, BSTR bstrMessage) override;
  HRESULT LogProfile(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, BSTR bstrFile, LONG lLine, BSTR bstrFunction,
                     BSTR bstrName, DWORD dwCountLow, DWORD dwCountHigh, double dTime1, double dTime2,
                     double dTime3) override;
  HRESULT LogEvent(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrOwnerType,
                   DWORD dwOwnerLow, DWORD dwOwnerHigh, BSTR bstrMember, BSTR bstrValue, VARIANT_BOOL bFlag) override;
  HRESULT AskQuestion(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile, LONG lLine,
                      BSTR bstrFunction, BSTR bstrQuestion, BSTR bstrText, LONG lDefaultAnswer,
                      LONG* plAnswer) override;
  HRESULT CreateDump(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile, LONG lLine,
                     BSTR bstrFunction, BSTR bstrMessage) override;

  int m_fd = -1;
  SExternalLoggerOptions m_options;

 private:
  bool Passes(LONG lSeverity, BSTR bstrCategory) const;
  // Writes the record's line; a record that fails the filters is skipped.
  HRESULT Write(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile, LONG lLine,
                BSTR bstrFunction, const std::wstring& message);

  std::mutex m_lock;  // one line at a time
};

}  // namespace KVRuntimeLogger
