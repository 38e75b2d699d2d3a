// The description of an interface's methods from which interpreted proxies
// and stubs marshal its calls: each parameter's type and direction, and for
// the stub a function that calls the method with unmarshalled arguments.
//
// Arguments travel as an array of pointers, one per parameter, each to the
// parameter as the method takes it: a BSTR in-parameter as BSTR*, a LONG
// out-parameter (LONG*) as LONG**.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/com/Unknown.h"

enum class ERpcType : std::uint8_t {
  kBstr,         // BSTR / BSTR*
  kLong,         // LONG / LONG*
  kEnum16,       // a 16-bit enumeration
  kEnum32,       // a 32-bit enumeration
  kVariantBool,  // VARIANT_BOOL (a 16-bit short)
  kStream,       // IStream* / IStream**, by value: the stream's bytes from its position on
  kDouble,       // a 64-bit IEEE double
  kIid,          // REFIID, in only
  kInterface,    // void** out: an interface of the IID the method's kIid parameter names, travelling as a
                 // reference (a proxy in the caller's process); one object export per call
};

enum class ERpcDirection : std::uint8_t {
  kIn,
  kOut,       // cleared on entry; written back only when the call succeeds
  kReserved,  // a pointer the method never writes: only whether it is null travels
};

struct SRpcParam {
  ERpcType type;
  ERpcDirection direction;
};

using PFNRPCINVOKE = HRESULT (*)(IUnknown* pInterface, void* const* ppArgs);

struct SRpcMethod {
  const char* pszName;
  const SRpcParam* pParams;
  std::size_t cParams;
  PFNRPCINVOKE pfnInvoke;
};

// The methods after IUnknown's three, in slot order.
struct SRpcInterface {
  const IID* piid;
  const SRpcMethod* pMethods;
  std::size_t cMethods;

  static constexpr std::uint32_t kFirstMethod = 3;
  const SRpcMethod* Method(std::uint32_t iMethod) const {
    if (iMethod < kFirstMethod || iMethod - kFirstMethod >= cMethods) return nullptr;
    return &pMethods[iMethod - kFirstMethod];
  }
};

// The stub's call of interface method M, made from its signature:
// RpcInvoke<&IFoo::Bar> unpacks the argument array into Bar's parameters.
template <auto M>
struct CRpcInvoker;

template <class I, class... A, HRESULT (I::*M)(A...)>
struct CRpcInvoker<M> {
  static HRESULT Call(IUnknown* pInterface, void* const* ppArgs) {
    return CallWith(static_cast<I*>(pInterface), ppArgs, std::index_sequence_for<A...>{});
  }

 private:
  template <std::size_t... N>
  static HRESULT CallWith(I* pInterface, void* const* ppArgs, std::index_sequence<N...>) {
    return (pInterface->*M)(*static_cast<A*>(ppArgs[N])...);
  }
};

template <auto M>
inline constexpr PFNRPCINVOKE RpcInvoke = &CRpcInvoker<M>::Call;

// A method's row: its name, parameters and call.
template <std::size_t N>
constexpr SRpcMethod RpcMethod(const char* pszName, const SRpcParam (&params)[N], PFNRPCINVOKE pfnInvoke) {
  return SRpcMethod{pszName, params, N, pfnInvoke};
}
