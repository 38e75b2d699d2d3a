// Marshals the arguments of one call by its method's row: the in-parameters
// (and whether each out-pointer is null) into the request, the
// out-parameters into the reply.
#pragma once

#include <vector>

#include "platform/com/ComTypes.h"
#include "platform/com/rpc/RpcMethodTable.h"
#include "platform/com/rpc/RpcReader.h"
#include "platform/com/rpc/RpcWriter.h"
#include "platform/com/Stream.h"

// The stub's side: storage for each parameter of one call, and the argument
// array pointing into it. Frees what it holds (in-strings and streams, and
// out-values the method produced) when destroyed.
class KV_COM_API CRpcArguments {
 public:
  explicit CRpcArguments(const SRpcMethod& method);
  ~CRpcArguments();
  CRpcArguments(const CRpcArguments&) = delete;
  CRpcArguments& operator=(const CRpcArguments&) = delete;

  // The proxy's side, before the call: writes the in-parameters and clears
  // the out-parameters of the caller's argument array.
  static HRESULT MarshalRequest(const SRpcMethod& method, void* const* ppArgs, CRpcWriter* pWriter);
  // The proxy's side, after a successful call: reads the out-parameters into
  // the caller's arguments; on a malformed reply they are all cleared again
  // and RPC_E_CLIENT_CANTUNMARSHAL_DATA is returned.
  static HRESULT UnmarshalReply(const SRpcMethod& method, void* const* ppArgs, CRpcReader* pReader);
  // Frees and clears every out-parameter of the caller's arguments.
  static void ClearOut(const SRpcMethod& method, void* const* ppArgs);

  // The stub's side: fills the storage from the request (false when the
  // request does not fit the method), then writes what the method put into
  // the out-parameters.
  bool UnmarshalRequest(CRpcReader* pReader);
  HRESULT MarshalReply(CRpcWriter* pWriter);
  void* const* Args() const { return m_args.data(); }

 private:
  struct SSlot {
    BSTR bstr = nullptr;
    LONG l = 0;
    SHORT s = 0;
    double d = 0;
    IID iid{};
    IStream* pStream = nullptr;
    IUnknown* pUnk = nullptr;
    void* pOut = nullptr;  // the out-pointer the method gets: to the value above, or null
  };

  static void* ValueOf(SSlot& slot, ERpcType type);
  // The IID that the method's kIid in-parameter holds, for its interface
  // out-parameter; null when the method has none.
  const IID* InterfaceIid() const;

  const SRpcMethod& m_method;
  std::vector<SSlot> m_slots;
  std::vector<void*> m_args;
};
