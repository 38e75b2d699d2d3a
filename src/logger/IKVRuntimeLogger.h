// The interfaces of a logger sink. An external logger program registers an
// object in the running object table under the file moniker "KVRuntimeLogger"
// that implements IKVRuntimeLogger and, optionally, the question and dump
// interfaces. The log-file sink implements IKVRuntimeLogger only.
#pragma once

#include "platform/com/Unknown.h"

// {96766329-7A7E-43A6-A14E-4F76C8088814}
inline constexpr IID IID_IKVRuntimeLogger{
    0x96766329, 0x7a7e, 0x43a6, {0xa1, 0x4e, 0x4f, 0x76, 0xc8, 0x08, 0x88, 0x14}};
// {2F48AF9E-9515-43B9-ACC6-EA1BA2A33BFB}
inline constexpr IID IID_IKVRuntimeLoggerQuestion{
    0x2f48af9e, 0x9515, 0x43b9, {0xac, 0xc6, 0xea, 0x1b, 0xa2, 0xa3, 0x3b, 0xfb}};
// {AAA3A409-E095-4BE3-8C41-1607CBBD7C2D}
inline constexpr IID IID_IKVRuntimeLoggerDump{
    0xaaa3a409, 0xe095, 0x4be3, {0x8c, 0x41, 0x16, 0x07, 0xcb, 0xbd, 0x7c, 0x2d}};

// Records of one process. Strings may be null BSTRs.
struct IKVRuntimeLogger : IUnknown {
  static constexpr const IID& kIID = IID_IKVRuntimeLogger;
  virtual HRESULT Log(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile, LONG lLine,
                      BSTR bstrFunction, BSTR bstrMessage) = 0;
  // A profiled function: its call count and three durations in seconds
  // (unused, longest call, all calls together).
  virtual HRESULT LogProfile(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, BSTR bstrFile, LONG lLine,
                             BSTR bstrFunction, BSTR bstrName, DWORD dwCountLow, DWORD dwCountHigh, double dTime1,
                             double dTime2, double dTime3) = 0;
  // A traced member changed: its owner, its name and its new value.
  virtual HRESULT LogEvent(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrOwnerType,
                           DWORD dwOwnerLow, DWORD dwOwnerHigh, BSTR bstrMember, BSTR bstrValue,
                           VARIANT_BOOL bFlag) = 0;

 protected:
  ~IKVRuntimeLogger() = default;
};

// A question to the person watching the log; *plAnswer gets the answer.
struct IKVRuntimeLoggerQuestion : IUnknown {
  static constexpr const IID& kIID = IID_IKVRuntimeLoggerQuestion;
  virtual HRESULT AskQuestion(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile,
                              LONG lLine, BSTR bstrFunction, BSTR bstrQuestion, BSTR bstrText, LONG lDefaultAnswer,
                              LONG* plAnswer) = 0;

 protected:
  ~IKVRuntimeLoggerQuestion() = default;
};

// Asks the external logger to write a dump of the process.
struct IKVRuntimeLoggerDump : IUnknown {
  static constexpr const IID& kIID = IID_IKVRuntimeLoggerDump;
  virtual HRESULT CreateDump(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile,
                             LONG lLine, BSTR bstrFunction, BSTR bstrMessage) = 0;

 protected:
  ~IKVRuntimeLoggerDump() = default;
};
