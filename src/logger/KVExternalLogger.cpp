/*
 * Implements the external logger's registration and its record methods. Start makes the object,
 * gives it the descriptor and options, and registers it under a file moniker in the running object
 * table; Unregister revokes that registration by its number. Each record method ends in Write,
 * which applies Passes (a severity floor and an optional category), formats one line with
 * CLogToFile::FormatLine and writes it under m_lock so that lines of concurrent calls never
 * interleave. LogProfile and LogEvent build their message text first; AskQuestion and CreateDump
 * answer on their own and only log a note.
 */
#include "logger/KVExternalLogger.h"

#include <unistd.h>

#include <cinttypes>
#include <new>

#include "logger/KVRuntimeLoggerAPI.h"
#include "logger/KVRuntimeLoggerProxyStub.h"
#include "logger/LogToFile.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComBSTR.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

namespace KVRuntimeLogger {
namespace {

// A null BSTR prints as "(null)" and is compared as that text by the category filter.
LPCWSTR TextOf(BSTR bstr) { return bstr ? bstr : L"(null)"; }

// Rebuilds a 64-bit value from its halves: Join(0x10, 0x2) gives 0x200000010.
ULONGLONG Join(DWORD dwLow, DWORD dwHigh) { return (static_cast<ULONGLONG>(dwHigh) << 32) | dwLow; }

}  // namespace

HRESULT CKVExternalLogger::Start(int fd, const SExternalLoggerOptions& options, DWORD* pdwRegister) {
  if (!pdwRegister) return E_POINTER;
  *pdwRegister = 0;
  // Done before the object is published, so the proxies and stubs of the logger's interfaces are
  // served in this process by the time other processes find it.
  RegisterProxyStub();
  try {
    CComObject<CKVExternalLogger>* pLogger = nullptr;
    HRESULT hr = CComObject<CKVExternalLogger>::CreateInstance(&pLogger);
    if (FAILED(hr)) return hr;
    // The cast picks one IUnknown base among the several interface bases, which a direct
    // conversion could not choose.
    CComPtr<IUnknown> object(static_cast<IKVRuntimeLogger*>(pLogger));
    // Descriptor and options are set before Register, so no caller reaching the object through the
    // table sees the defaults.
    pLogger->m_fd = fd;
    pLogger->m_options = options;
    CComPtr<IRunningObjectTable> table;
    hr = GetRunningObjectTable(0, &table);
    CComPtr<IMoniker> moniker;
    // Each step runs only when the one before succeeded, and the first failure's code is returned;
    // *pdwRegister stays 0 when a step before Register fails.
    if (SUCCEEDED(hr)) hr = CreateFileMoniker(kMonikerName, &moniker);
    if (SUCCEEDED(hr)) hr = table->Register(0, object, moniker, pdwRegister);
    return hr;
  } catch (const std::bad_alloc&) {
    // The options copy can allocate for the category string.
    return E_OUTOFMEMORY;
  }
}

HRESULT CKVExternalLogger::Unregister(DWORD dwRegister) {
  CComPtr<IRunningObjectTable> table;
  const HRESULT hr = GetRunningObjectTable(0, &table);
  return FAILED(hr) ? hr : table->Revoke(dwRegister);
}

bool CKVExternalLogger::Passes(LONG lSeverity, BSTR bstrCategory) const {
  // With lMinSeverity 2, an Info record (1) is dropped.
  if (lSeverity < m_options.lMinSeverity) return false;
  // Without a category filter every category passes.
  return !m_options.category || *m_options.category == TextOf(bstrCategory);
}

HRESULT CKVExternalLogger::Write(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile,
                                 LONG lLine, BSTR bstrFunction, const std::wstring& message) {
  if (!Passes(lSeverity, bstrCategory)) return S_OK;
  try {
    CComBSTR bstrMessage(message.c_str());
    const std::string line = CLogToFile::FormatLine(lSeverity, bstrCategory, lProcessId, lThreadId, bstrFile, lLine,
                                                    bstrFunction, bstrMessage);
    // Only the write is locked; formatting runs outside the lock.
    std::lock_guard<std::mutex> guard(m_lock);
    // A line that WriteAll cannot write completely is reported as STG_E_WRITEFAULT.
    return CLogToFile::WriteAll(m_fd, line) ? S_OK : STG_E_WRITEFAULT;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CKVExternalLogger::Log(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile,
                               LONG lLine, BSTR bstrFunction, BSTR bstrMessage) {
  return Write(lSeverity, bstrCategory, lProcessId, lThreadId, bstrFile, lLine, bstrFunction, TextOf(bstrMessage));
}

HRESULT CKVExternalLogger::LogProfile(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, BSTR bstrFile, LONG lLine,
                                      BSTR bstrFunction, BSTR bstrName, DWORD dwCountLow, DWORD dwCountHigh,
                                      double dTime1, double dTime2, double dTime3) {
  // Checked before Format so that a filtered record costs no formatting; Write checks again.
  if (!Passes(lSeverity, bstrCategory)) return S_OK;
  const std::wstring message = Format(L"%ls: %llu calls, times %.9f %.9f %.9f s", TextOf(bstrName),
                                      Join(dwCountLow, dwCountHigh), dTime1, dTime2, dTime3);
  // The profile interface carries no thread, so thread 0 is written.
  return Write(lSeverity, bstrCategory, lProcessId, 0, bstrFile, lLine, bstrFunction, message);
}

HRESULT CKVExternalLogger::LogEvent(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId,
                                    BSTR bstrOwnerType, DWORD dwOwnerLow, DWORD dwOwnerHigh, BSTR bstrMember,
                                    BSTR bstrValue, VARIANT_BOOL bFlag) {
  if (!Passes(lSeverity, bstrCategory)) return S_OK;
  const std::wstring message = Format(L"%ls at 0x%llx: %ls = %ls%ls", TextOf(bstrOwnerType),
                                      Join(dwOwnerLow, dwOwnerHigh), TextOf(bstrMember), TextOf(bstrValue),
                                      bFlag ? L" (flagged)" : L"");
  return Write(lSeverity, bstrCategory, lProcessId, lThreadId, nullptr, 0, nullptr, message);
}

HRESULT CKVExternalLogger::AskQuestion(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId,
                                       BSTR bstrFile, LONG lLine, BSTR bstrFunction, BSTR bstrQuestion, BSTR bstrText,
                                       LONG lDefaultAnswer, LONG* plAnswer) {
  if (!plAnswer) return E_POINTER;
  *plAnswer = m_options.answer.value_or(lDefaultAnswer);
  const std::wstring message =
      Format(L"Question: %ls (%ls), answered %d", TextOf(bstrQuestion), TextOf(bstrText), *plAnswer);
  // Write's result is ignored: the question counts as answered even when its line could not be
  // written.
  Write(lSeverity, bstrCategory, lProcessId, lThreadId, bstrFile, lLine, bstrFunction, message);
  return S_OK;
}

HRESULT CKVExternalLogger::CreateDump(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId,
                                      BSTR bstrFile, LONG lLine, BSTR bstrFunction, BSTR bstrMessage) {
  // No dump is made; the note only marks that none exists.
  const std::wstring message = std::wstring(TextOf(bstrMessage)) + L" <a dump could not be created>";
  return Write(lSeverity, bstrCategory, lProcessId, lThreadId, bstrFile, lLine, bstrFunction, message);
}

}  // namespace KVRuntimeLogger
