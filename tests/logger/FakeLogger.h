// An external logger for tests: records every call and is registered in the
// running object table under "KVRuntimeLogger" for the life of the holder.
// Threads pick their sink on their first log call, so tests log from threads
// started after the registration (RunOnNewThread).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logger/IKVRuntimeLogger.h"
#include "platform/com/Com.h"

// One call received by the fake logger, with its arguments stored as they arrive. Which fields are
// filled depends on eKind, and fields a call does not carry keep their zero or empty defaults.
struct SFakeRecord {
  enum Kind { kLog, kProfile, kEvent, kQuestion, kDump } eKind = kLog;
  LONG lSeverity = 0;
  std::wstring strCategory;
  // Text turns a null BSTR and an empty one into the same empty string, so this flag is the only
  // way to tell that the category was null.
  bool bNullCategory = false;
  LONG lProcessId = 0;
  LONG lThreadId = 0;
  std::wstring strFile;
  LONG lLine = 0;
  std::wstring strFunction;
  std::wstring strText;  // message, question, member name or profile name
  std::wstring strValue;  // event value, question's second text, owner type
  DWORD dwLow = 0;  // profile count or owner address, split
  DWORD dwHigh = 0;
  // The three profile times, in the order LogProfile receives them; only kProfile records fill
  // them.
  double dTimes[3] = {0, 0, 0};
  // Only LogEvent sets this flag.
  VARIANT_BOOL bFlag = VARIANT_FALSE;
};

class CFakeLogger : public IKVRuntimeLogger,
                    public IKVRuntimeLoggerQuestion,
                    public IKVRuntimeLoggerDump,
                    public CComObjectRootEx {
 public:
  // When m_bLogOnly is set, requests for the question and dump interfaces fail with E_NOINTERFACE,
  // so a caller finds only IKVRuntimeLogger. Otherwise the request goes to QueryInterfaceFor with
  // all three interfaces.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    if (m_bLogOnly && (riid == IID_IKVRuntimeLoggerQuestion || riid == IID_IKVRuntimeLoggerDump)) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return QueryInterfaceFor<IKVRuntimeLogger, IKVRuntimeLoggerQuestion, IKVRuntimeLoggerDump>(this, riid, ppv);
  }

  HRESULT Log(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile, LONG lLine,
              BSTR bstrFunction, BSTR bstrMessage) override {
    SFakeRecord r = Common(SFakeRecord::kLog, lSeverity, bstrCategory, lProcessId, bstrFile, lLine, bstrFunction);
    r.lThreadId = lThreadId;
    r.strText = Text(bstrMessage);
    return Add(std::move(r));
  }
  // LogProfile takes no thread id, so lThreadId stays 0 in profile records.
  HRESULT LogProfile(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, BSTR bstrFile, LONG lLine, BSTR bstrFunction,
                     BSTR bstrName, DWORD dwCountLow, DWORD dwCountHigh, double dTime1, double dTime2,
                     double dTime3) override {
    SFakeRecord r = Common(SFakeRecord::kProfile, lSeverity, bstrCategory, lProcessId, bstrFile, lLine, bstrFunction);
    r.strText = Text(bstrName);
    r.dwLow = dwCountLow;
    r.dwHigh = dwCountHigh;
    r.dTimes[0] = dTime1;
    r.dTimes[1] = dTime2;
    r.dTimes[2] = dTime3;
    return Add(std::move(r));
  }
  // An event has no file or line. Common stores the owner type in strFunction, the member in
  // strText and the value in strValue, and the owner address is kept as its two halves.
  HRESULT LogEvent(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrOwnerType,
                   DWORD dwOwnerLow, DWORD dwOwnerHigh, BSTR bstrMember, BSTR bstrValue, VARIANT_BOOL bFlag) override {
    SFakeRecord r = Common(SFakeRecord::kEvent, lSeverity, bstrCategory, lProcessId, nullptr, 0, bstrOwnerType);
    r.lThreadId = lThreadId;
    r.strText = Text(bstrMember);
    r.strValue = Text(bstrValue);
    r.dwLow = dwOwnerLow;
    r.dwHigh = dwOwnerHigh;
    r.bFlag = bFlag;
    return Add(std::move(r));
  }
  // The question is recorded before the answer is chosen, so even calls that fail appear in
  // Records. The default answer is cast into dwLow, so a default of -1 would read back as
  // 0xFFFFFFFF.
  HRESULT AskQuestion(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile, LONG lLine,
                      BSTR bstrFunction, BSTR bstrQuestion, BSTR bstrText, LONG lDefaultAnswer,
                      LONG* plAnswer) override {
    SFakeRecord r = Common(SFakeRecord::kQuestion, lSeverity, bstrCategory, lProcessId, bstrFile, lLine, bstrFunction);
    r.lThreadId = lThreadId;
    r.strText = Text(bstrQuestion);
    r.strValue = Text(bstrText);
    r.dwLow = static_cast<DWORD>(lDefaultAnswer);
    Add(std::move(r));
    // On failure *plAnswer is left untouched and the caller gets m_hrAnswer.
    if (FAILED(m_hrAnswer)) return m_hrAnswer;
    *plAnswer = m_lAnswer;
    return S_OK;
  }
  HRESULT CreateDump(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile, LONG lLine,
                     BSTR bstrFunction, BSTR bstrMessage) override {
    SFakeRecord r = Common(SFakeRecord::kDump, lSeverity, bstrCategory, lProcessId, bstrFile, lLine, bstrFunction);
    r.lThreadId = lThreadId;
    r.strText = Text(bstrMessage);
    return Add(std::move(r));
  }

  // Returns copies of the matching records, in arrival order, taken under the lock. Callers can
  // then read them while other threads keep logging.
  std::vector<SFakeRecord> Records(SFakeRecord::Kind eKind) {
    std::lock_guard<std::mutex> guard(m_recordsLock);
    std::vector<SFakeRecord> result;
    for (const SFakeRecord& r : m_records) {
      if (r.eKind == eKind) result.push_back(r);
    }
    return result;
  }
  // Returns only the texts of plain Log calls, in call order. Questions, dumps, events and
  // profiles are left out.
  std::vector<std::wstring> Messages() {
    std::vector<std::wstring> result;
    for (const SFakeRecord& r : Records(SFakeRecord::kLog)) result.push_back(r.strText);
    return result;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_recordsLock);
    m_records.clear();
  }

  bool m_bLogOnly = false;  // answers only for IKVRuntimeLogger
  // AskQuestion answers with m_lAnswer when m_hrAnswer succeeds. A test may change either one
  // between calls to steer later answers.
  LONG m_lAnswer = 0;
  HRESULT m_hrAnswer = S_OK;

 private:
  // Copies SysStringLen characters, so embedded null characters are kept. A null BSTR gives an
  // empty string.
  static std::wstring Text(BSTR bstr) { return bstr ? std::wstring(bstr, SysStringLen(bstr)) : std::wstring(); }
  // Fills the fields that every kind shares. The thread id is left to each caller because
  // LogProfile has none.
  static SFakeRecord Common(SFakeRecord::Kind eKind, LONG lSeverity, BSTR bstrCategory, LONG lProcessId,
                            BSTR bstrFile, LONG lLine, BSTR bstrFunction) {
    SFakeRecord r;
    r.eKind = eKind;
    r.lSeverity = lSeverity;
    r.strCategory = Text(bstrCategory);
    r.bNullCategory = bstrCategory == nullptr;
    r.lProcessId = lProcessId;
    r.strFile = Text(bstrFile);
    r.lLine = lLine;
    r.strFunction = Text(bstrFunction);
    return r;
  }
  // Always succeeds, so each logging method reports S_OK unless it returns early.
  HRESULT Add(SFakeRecord r) {
    std::lock_guard<std::mutex> guard(m_recordsLock);
    m_records.push_back(std::move(r));
    return S_OK;
  }

  // Guards m_records, because the logging methods may be called from several threads at once.
  std::mutex m_recordsLock;
  std::vector<SFakeRecord> m_records;
};

// Registers a fake logger in the running object table until destroyed.
class CRegisteredFakeLogger {
 public:
  // If CreateInstance fails, m_pFake stays null and m_dwCookie stays 0, so IsRegistered is false
  // and operator-> gives null. The object is registered under the file moniker "KVRuntimeLogger"
  // through its IKVRuntimeLogger pointer.
  explicit CRegisteredFakeLogger(bool bLogOnly = false) {
    CComObject<CFakeLogger>* pObject = nullptr;
    if (FAILED(CComObject<CFakeLogger>::CreateInstance(&pObject))) return;
    pObject->m_bLogOnly = bLogOnly;
    m_pFake = pObject;
    CComPtr<IRunningObjectTable> pTable;
    CComPtr<IMoniker> pMoniker;
    if (SUCCEEDED(GetRunningObjectTable(0, &pTable)) && SUCCEEDED(CreateFileMoniker(L"KVRuntimeLogger", &pMoniker))) {
      // If Register fails, m_dwCookie stays 0 and the destructor revokes nothing.
      pTable->Register(0, static_cast<IKVRuntimeLogger*>(pObject), pMoniker, &m_dwCookie);
    }
  }
  // Revokes only a registration that succeeded. m_pFake releases its reference after this body
  // runs, so the object outlives its entry in the table.
  ~CRegisteredFakeLogger() {
    CComPtr<IRunningObjectTable> pTable;
    if (m_dwCookie && SUCCEEDED(GetRunningObjectTable(0, &pTable))) pTable->Revoke(m_dwCookie);
  }
  CRegisteredFakeLogger(const CRegisteredFakeLogger&) = delete;
  CRegisteredFakeLogger& operator=(const CRegisteredFakeLogger&) = delete;

  // Lets a test read the records and set the answer fields while the holder keeps the object
  // alive.
  CFakeLogger* operator->() const { return m_pFake.Get(); }
  bool IsRegistered() const { return m_dwCookie != 0; }

 private:
  // Holds a reference for the holder's whole life, independent of the running object table.
  CComPtr<CComObject<CFakeLogger>> m_pFake;
  DWORD m_dwCookie = 0;
};

// Runs fn on a thread of its own, which picks its sink on its first log call.
inline void RunOnNewThread(const std::function<void()>& fn) { std::thread(fn).join(); }
