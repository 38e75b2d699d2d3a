/*
 * Describes the logger's three interfaces to the RPC layer as parameter tables and gives each
 * interface a proxy class that forwards its methods by number. All three are served through one
 * proxy/stub factory. RegisterProxyStub builds a single CServedFactory on its first call. That
 * factory registers under CLSID_KVRuntimeLoggerPS and points each of the three IIDs at that class,
 * and it is revoked when the static is destroyed. The record methods go out with CallOneWay, while
 * AskQuestion and CreateDump use Call.
 */
#include "logger/KVRuntimeLoggerProxyStub.h"

#include <atomic>

#include "logger/IKVRuntimeLogger.h"
#include "platform/com/rpc/Marshal.h"
#include "platform/com/rpc/RpcProxy.h"
#include "platform/com/rpc/RpcPSFactory.h"

namespace KVRuntimeLogger {

const CLSID CLSID_KVRuntimeLoggerPS = IID_IKVRuntimeLogger;

namespace {

using enum ERpcType;
constexpr ERpcDirection kIn = ERpcDirection::kIn;

// DWORDs travel as LONGs of the same bits.
constexpr SRpcParam kLogParams[] = {{kLong, kIn}, {kBstr, kIn}, {kLong, kIn}, {kLong, kIn},
                                    {kBstr, kIn}, {kLong, kIn}, {kBstr, kIn}, {kBstr, kIn}};
// The 64-bit count arrives as two kLong entries, low half then high half, matching the DWORDs the
// proxy passes.
constexpr SRpcParam kLogProfileParams[] = {{kLong, kIn}, {kBstr, kIn}, {kLong, kIn},   {kBstr, kIn},
                                           {kLong, kIn}, {kBstr, kIn}, {kBstr, kIn},   {kLong, kIn},
                                           {kLong, kIn}, {kDouble, kIn}, {kDouble, kIn}, {kDouble, kIn}};
// The owner address is the two kLong entries after the owner type, and the flag travels as a
// VARIANT_BOOL.
constexpr SRpcParam kLogEventParams[] = {{kLong, kIn}, {kBstr, kIn}, {kLong, kIn}, {kLong, kIn},
                                         {kBstr, kIn}, {kLong, kIn}, {kLong, kIn}, {kBstr, kIn},
                                         {kBstr, kIn}, {kVariantBool, kIn}};
// The last entry is the only out parameter in these tables: the answer written back through
// plAnswer.
constexpr SRpcParam kAskQuestionParams[] = {{kLong, kIn}, {kBstr, kIn}, {kLong, kIn}, {kLong, kIn},
                                            {kBstr, kIn}, {kLong, kIn}, {kBstr, kIn}, {kBstr, kIn},
                                            {kBstr, kIn}, {kLong, kIn}, {kLong, ERpcDirection::kOut}};
// CreateDump has the same eight parameters as Log, so its table refers to kLogParams; a change to
// either signature must separate them.
constexpr const SRpcParam (&kCreateDumpParams)[8] = kLogParams;

// The proxies number these in this order from 3, after the three IUnknown methods: Log 3,
// LogProfile 4, LogEvent 5.
const SRpcMethod kLoggerMethods[] = {
    RpcMethod("Log", kLogParams, RpcInvoke<&IKVRuntimeLogger::Log>),
    RpcMethod("LogProfile", kLogProfileParams, RpcInvoke<&IKVRuntimeLogger::LogProfile>),
    RpcMethod("LogEvent", kLogEventParams, RpcInvoke<&IKVRuntimeLogger::LogEvent>),
};
const SRpcMethod kQuestionMethods[] = {
    RpcMethod("AskQuestion", kAskQuestionParams, RpcInvoke<&IKVRuntimeLoggerQuestion::AskQuestion>),
};
const SRpcMethod kDumpMethods[] = {
    RpcMethod("CreateDump", kCreateDumpParams, RpcInvoke<&IKVRuntimeLoggerDump::CreateDump>),
};
const SRpcInterface kLogger{&IID_IKVRuntimeLogger, kLoggerMethods, std::size(kLoggerMethods)};
const SRpcInterface kQuestion{&IID_IKVRuntimeLoggerQuestion, kQuestionMethods, std::size(kQuestionMethods)};
const SRpcInterface kDump{&IID_IKVRuntimeLoggerDump, kDumpMethods, std::size(kDumpMethods)};

class CLoggerProxy final : public CRpcProxy<IKVRuntimeLogger> {
 public:
  using CRpcProxy::CRpcProxy;
  HRESULT Log(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile, LONG lLine,
              BSTR bstrFunction, BSTR bstrMessage) override {
    // One-way, so the logger's own result for the record never comes back to the caller.
    return CallOneWay(3, lSeverity, bstrCategory, lProcessId, lThreadId, bstrFile, lLine, bstrFunction, bstrMessage);
  }
  HRESULT LogProfile(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, BSTR bstrFile, LONG lLine, BSTR bstrFunction,
                     BSTR bstrName, DWORD dwCountLow, DWORD dwCountHigh, double dTime1, double dTime2,
                     double dTime3) override {
    return CallOneWay(4, lSeverity, bstrCategory, lProcessId, bstrFile, lLine, bstrFunction, bstrName, dwCountLow,
                      dwCountHigh, dTime1, dTime2, dTime3);
  }
  HRESULT LogEvent(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrOwnerType,
                   DWORD dwOwnerLow, DWORD dwOwnerHigh, BSTR bstrMember, BSTR bstrValue, VARIANT_BOOL bFlag) override {
    return CallOneWay(5, lSeverity, bstrCategory, lProcessId, lThreadId, bstrOwnerType, dwOwnerLow, dwOwnerHigh,
                      bstrMember, bstrValue, bFlag);
  }
};

class CQuestionProxy final : public CRpcProxy<IKVRuntimeLoggerQuestion> {
 public:
  using CRpcProxy::CRpcProxy;
  HRESULT AskQuestion(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile, LONG lLine,
                      BSTR bstrFunction, BSTR bstrQuestion, BSTR bstrText, LONG lDefaultAnswer,
                      LONG* plAnswer) override {
    // Call waits for the reply, which fills plAnswer; each of these interfaces has a single
    // method, so both send number 3.
    return Call(3, lSeverity, bstrCategory, lProcessId, lThreadId, bstrFile, lLine, bstrFunction, bstrQuestion,
                bstrText, lDefaultAnswer, plAnswer);
  }
};

class CDumpProxy final : public CRpcProxy<IKVRuntimeLoggerDump> {
 public:
  using CRpcProxy::CRpcProxy;
  HRESULT CreateDump(LONG lSeverity, BSTR bstrCategory, LONG lProcessId, LONG lThreadId, BSTR bstrFile, LONG lLine,
                     BSTR bstrFunction, BSTR bstrMessage) override {
    return Call(3, lSeverity, bstrCategory, lProcessId, lThreadId, bstrFile, lLine, bstrFunction, bstrMessage);
  }
};

const SRpcProxyStubEntry kEntries[] = {
    {&kLogger, RpcCreateProxy<CLoggerProxy>},
    {&kQuestion, RpcCreateProxy<CQuestionProxy>},
    {&kDump, RpcCreateProxy<CDumpProxy>},
};

// The factory served while this library is loaded: the proxies it makes
// run this library's code.
class CServedFactory {
 public:
  CServedFactory() {
    RpcRegisterPSFactory(CLSID_KVRuntimeLoggerPS, &m_factory);
    // The factory is registered before the IIDs are pointed at its class, so a marshaling request
    // that follows finds it.
    for (const SRpcProxyStubEntry& entry : kEntries) CoRegisterPSClsid(*entry.pItf->piid, CLSID_KVRuntimeLoggerPS);
  }
  ~CServedFactory() { RpcRevokePSFactory(CLSID_KVRuntimeLoggerPS, &m_factory); }
  CServedFactory(const CServedFactory&) = delete;
  CServedFactory& operator=(const CServedFactory&) = delete;

 private:
  // Built from kEntries, which pairs each interface table with the function that makes its proxy.
  CRpcPSFactory m_factory{kEntries, std::size(kEntries)};
};

}  // namespace

// A function-local static is constructed once, even with concurrent first calls, and destroyed at
// exit or unload, which revokes the factory.
void RegisterProxyStub() { static CServedFactory s_served; }

}  // namespace KVRuntimeLogger
