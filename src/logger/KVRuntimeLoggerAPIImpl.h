// The logger object of one thread: the sink chosen when the thread first
// logged, with the ids and the counter frequency read then.
#pragma once

#include "logger/IKVRuntimeLogger.h"
#include "logger/KVRuntimeLoggerAPI.h"
#include "platform/com/ComPtr.h"

namespace KVRuntimeLogger {

class CKVRuntimeLoggerAPIImpl final : public CKVRuntimeLoggerAPI {
 public:
  // Looks for the external logger in the running object table; without one
  // the thread logs to pFileSink (null when the log file is disabled). An
  // external logger that cannot take a record (gone, or not keeping up) is
  // dropped for good, and the thread logs to pFileSink from then on.
  explicit CKVRuntimeLoggerAPIImpl(IKVRuntimeLogger* pFileSink);

  bool HasSink() const { return m_pLogger != nullptr; }

  // Strings go to the sink as BSTRs; a failed allocation throws std::bad_alloc.
  void Log(LONG lSeverity, LPCWSTR pszCategory, LPCWSTR pszFile, LONG lLine, LPCWSTR pszFunction,
           LPCWSTR pszMessage) override;
  void LogProfile(LONG lSeverity, LPCWSTR pszCategory, LPCWSTR pszFile, LONG lLine, LPCWSTR pszFunction,
                  LPCWSTR pszName, ULONGLONG ullCount, double dTime1, double dTime2, double dTime3) override;
  void LogEvent(LONG lSeverity, LPCWSTR pszCategory, DWORD dwProcessId, DWORD dwThreadId, LPCWSTR pszOwnerType,
                LONGLONG llOwnerAddress, LPCWSTR pszMember, LPCWSTR pszValue, bool bFlag) override;
  // Answers remembered with bRemember are shared by all threads.
  LONG AskQuestion(LONG lSeverity, LPCWSTR pszCategory, LPCWSTR pszFile, LONG lLine, LPCWSTR pszFunction,
                   LPCWSTR pszQuestion, LPCWSTR pszText, LONG lDefaultAnswer, bool bRemember) override;
  // A thread id of 0 stands for this object's thread.
  void CreateDump(LONG lSeverity, LPCWSTR pszCategory, LPCWSTR pszFile, LONG lLine, LPCWSTR pszFunction,
                  LPCWSTR pszMessage, DWORD dwThreadId) override;
  LONGLONG GetFrequency() override { return m_llFrequency; }
  LONGLONG GetCounter() override;

 private:
  void ConnectExternalLogger();
  // A call of the external logger could not reach it (hr says so): the
  // thread leaves it.
  void DropExternalLogger(HRESULT hr);

  CComPtr<IKVRuntimeLogger> m_pLogger;
  CComPtr<IKVRuntimeLoggerQuestion> m_pQuestion;
  CComPtr<IKVRuntimeLoggerDump> m_pDump;
  DWORD m_dwThreadId;
  DWORD m_dwProcessId;
  LONGLONG m_llFrequency;
  IKVRuntimeLogger* m_pFileSink;  // null when the log file is disabled
  bool m_bExternal = false;       // m_pLogger is the external logger
};

}  // namespace KVRuntimeLogger
