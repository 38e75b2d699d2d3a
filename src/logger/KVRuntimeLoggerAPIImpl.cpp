/*
 * Routes one thread's log records, questions and dump requests to one of two places: an external
 * logger found by name in the running object table, or the file sink passed in. The constructor
 * tries the external logger first and falls back to the file sink. Each call turns wide strings
 * into BSTRs and splits 64-bit values into DWORD halves. Every HRESULT from a sink call goes
 * through DropExternalLogger. On a transport failure it switches m_pLogger to the file sink and
 * releases the question and dump interfaces, so later calls take their fallback paths.
 */
#include "logger/KVRuntimeLoggerAPIImpl.h"

#include <unistd.h>

#include <new>
#include <string>

#include "logger/KVAnswerCache.h"
#include "logger/KVPerformanceCounter.h"
#include "logger/KVRuntimeLoggerProxyStub.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComBSTR.h"
#include "platform/com/WinError.h"

namespace KVRuntimeLogger {
namespace {

// A BSTR for the sink: null stays null, a failed allocation throws.
CComBSTR ToBSTR(LPCWSTR psz) {
  // CComBSTR leaves m_str null both for a null input and for a failed allocation, so only a
  // non-null psz with a null result means std::bad_alloc.
  CComBSTR bstr(psz);
  if (psz && !bstr.m_str) throw std::bad_alloc();
  return bstr;
}

// The logger could not be reached (rather than refusing the call).
bool IsTransportFailure(HRESULT hr) {
  // Only these three codes make the thread leave the external logger; any other failure HRESULT,
  // such as one the logger returns itself, keeps it in use.
  return hr == RPC_E_DISCONNECTED || hr == RPC_E_TIMEOUT || hr == CO_E_OBJNOTCONNECTED;
}

// Same bits, reinterpreted: a DWORD of 4294967295 becomes -1. The halves below split a 64-bit
// value, so 0x100000002 gives LowPart 2 and HighPart 1.
LONG AsLong(DWORD dw) { return static_cast<LONG>(dw); }
DWORD LowPart(ULONGLONG ull) { return static_cast<DWORD>(ull); }
DWORD HighPart(ULONGLONG ull) { return static_cast<DWORD>(ull >> 32); }

}  // namespace

CKVRuntimeLoggerAPIImpl::CKVRuntimeLoggerAPIImpl(IKVRuntimeLogger* pFileSink)
    : m_dwThreadId(static_cast<DWORD>(::gettid())),
      m_dwProcessId(static_cast<DWORD>(::getpid())),
      m_llFrequency(kPerformanceFrequency),
      m_pFileSink(pFileSink) {
  // m_bExternal becomes true only when the found object gave IKVRuntimeLogger; otherwise m_pLogger
  // is pFileSink, which may be null and leaves HasSink false.
  ConnectExternalLogger();
  m_bExternal = m_pLogger != nullptr;
  if (!m_pLogger) m_pLogger = pFileSink;
}

void CKVRuntimeLoggerAPIImpl::ConnectExternalLogger() {
  CComPtr<IRunningObjectTable> pTable;
  if (FAILED(GetRunningObjectTable(0, &pTable)) || !pTable) return;
  CComPtr<IMoniker> pMoniker;
  if (FAILED(CreateFileMoniker(L"KVRuntimeLogger", &pMoniker)) || !pMoniker) return;
  // Without a logger this is the whole cost: one look-up of the name.
  if (pTable->IsRunning(pMoniker) != S_OK) return;
  // A logger of another process is reached through proxies that this
  // library carries.
  RegisterProxyStub();
  CComPtr<IUnknown> pObject;
  if (FAILED(pTable->GetObject(pMoniker, &pObject)) || !pObject) return;
  // Each interface the object lacks leaves its field null.
  pObject.QueryInterface(&m_pLogger);
  pObject.QueryInterface(&m_pQuestion);
  pObject.QueryInterface(&m_pDump);
}

void CKVRuntimeLoggerAPIImpl::DropExternalLogger(HRESULT hr) {
  // Failures of the file sink change nothing, since m_bExternal is false then; once dropped, the
  // external logger is not looked up again by this object.
  if (!m_bExternal || !IsTransportFailure(hr)) return;
  m_bExternal = false;
  m_pLogger = m_pFileSink;
  m_pQuestion.Release();
  m_pDump.Release();
}

void CKVRuntimeLoggerAPIImpl::Log(LONG lSeverity, LPCWSTR pszCategory, LPCWSTR pszFile, LONG lLine,
                                  LPCWSTR pszFunction, LPCWSTR pszMessage) {
  if (!m_pLogger) return;
  // The BSTR temporaries live until the end of the full expression, so they outlive the sink call;
  // a record whose call failed is not resent to the file sink.
  DropExternalLogger(m_pLogger->Log(lSeverity, ToBSTR(pszCategory), AsLong(m_dwProcessId), AsLong(m_dwThreadId),
                                    ToBSTR(pszFile), lLine, ToBSTR(pszFunction), ToBSTR(pszMessage)));
}

void CKVRuntimeLoggerAPIImpl::LogProfile(LONG lSeverity, LPCWSTR pszCategory, LPCWSTR pszFile, LONG lLine,
                                         LPCWSTR pszFunction, LPCWSTR pszName, ULONGLONG ullCount, double dTime1,
                                         double dTime2, double dTime3) {
  if (!m_pLogger) return;
  // The profile record carries no thread id, and the 64-bit count travels as two DWORD halves.
  DropExternalLogger(m_pLogger->LogProfile(lSeverity, ToBSTR(pszCategory), AsLong(m_dwProcessId), ToBSTR(pszFile),
                                           lLine, ToBSTR(pszFunction), ToBSTR(pszName), LowPart(ullCount),
                                           HighPart(ullCount), dTime1, dTime2, dTime3));
}

void CKVRuntimeLoggerAPIImpl::LogEvent(LONG lSeverity, LPCWSTR pszCategory, DWORD dwProcessId, DWORD dwThreadId,
                                       LPCWSTR pszOwnerType, LONGLONG llOwnerAddress, LPCWSTR pszMember,
                                       LPCWSTR pszValue, bool bFlag) {
  if (!m_pLogger) return;
  // Taken as unsigned bits so the halves split without sign extension; the caller's process and
  // thread ids are sent rather than this object's.
  const auto ullOwner = static_cast<ULONGLONG>(llOwnerAddress);
  DropExternalLogger(m_pLogger->LogEvent(lSeverity, ToBSTR(pszCategory), AsLong(dwProcessId), AsLong(dwThreadId),
                                         ToBSTR(pszOwnerType), LowPart(ullOwner), HighPart(ullOwner), ToBSTR(pszMember),
                                         ToBSTR(pszValue), bFlag ? VARIANT_TRUE : VARIANT_FALSE));
}

LONG CKVRuntimeLoggerAPIImpl::AskQuestion(LONG lSeverity, LPCWSTR pszCategory, LPCWSTR pszFile, LONG lLine,
                                          LPCWSTR pszFunction, LPCWSTR pszQuestion, LPCWSTR pszText,
                                          LONG lDefaultAnswer, bool bRemember) {
  // With no question interface the question is logged instead and the default answer is returned.
  if (!m_pQuestion) {
    const std::wstring message = std::wstring(L"Cannot ask question: ") + (pszQuestion ? pszQuestion : L"<null>");
    Log(lSeverity, pszCategory, pszFile, lLine, pszFunction, message.c_str());
    return lDefaultAnswer;
  }
  const SQuestionKey key = MakeQuestionKey(lSeverity, pszCategory, pszFile, lLine, pszFunction, pszQuestion, pszText);
  // Preset to the default so lAnswer holds a defined value; with bRemember, a cached answer for
  // the same key returns without asking.
  LONG lAnswer = lDefaultAnswer;
  if (bRemember && CAnswerCache::Instance().Find(key, &lAnswer)) return lAnswer;
  const HRESULT hr =
      m_pQuestion->AskQuestion(lSeverity, ToBSTR(pszCategory), AsLong(m_dwProcessId), AsLong(m_dwThreadId),
                               ToBSTR(pszFile), lLine, ToBSTR(pszFunction), ToBSTR(pszQuestion), ToBSTR(pszText),
                               lDefaultAnswer, &lAnswer);
  // A question nobody answered gets the default, and is asked again next
  // time; a logger that could not be reached is left.
  if (FAILED(hr)) {
    DropExternalLogger(hr);
    return lDefaultAnswer;
  }
  // Only successful answers are cached, so a failed ask is repeated on the next call with the same
  // key.
  if (bRemember) CAnswerCache::Instance().Store(key, lAnswer);
  return lAnswer;
}

void CKVRuntimeLoggerAPIImpl::CreateDump(LONG lSeverity, LPCWSTR pszCategory, LPCWSTR pszFile, LONG lLine,
                                         LPCWSTR pszFunction, LPCWSTR pszMessage, DWORD dwThreadId) {
  if (dwThreadId == 0) dwThreadId = m_dwThreadId;
  if (m_pDump) {
    const HRESULT hr = m_pDump->CreateDump(lSeverity, ToBSTR(pszCategory), AsLong(m_dwProcessId), AsLong(dwThreadId),
                                           ToBSTR(pszFile), lLine, ToBSTR(pszFunction), ToBSTR(pszMessage));
    DropExternalLogger(hr);
    return;
  }
  // Without a dump interface the request becomes a log record; a null message leaves only the
  // suffix text.
  const std::wstring message = std::wstring(pszMessage ? pszMessage : L"") + L" <a dump could not be created>";
  Log(lSeverity, pszCategory, pszFile, lLine, pszFunction, message.c_str());
}

LONGLONG CKVRuntimeLoggerAPIImpl::GetCounter() { return ReadPerformanceCounter(); }

}  // namespace KVRuntimeLogger
