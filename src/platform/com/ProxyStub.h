// The proxy/stub factory that a server module carries for its interfaces:
// the class object through which the runtime makes a proxy and a stub of one
// interface, to call an object of another apartment or process.
#pragma once

#include "platform/com/Unknown.h"

inline constexpr IID IID_IPSFactoryBuffer{0xD5F569D0, 0x593B, 0x101A, {0xB5, 0x69, 0x08, 0x00, 0x2B, 0x2D, 0xBF, 0x7A}};
inline constexpr IID IID_IRpcProxyBuffer{0xD5F56A34, 0x593B, 0x101A, {0xB5, 0x69, 0x08, 0x00, 0x2B, 0x2D, 0xBF, 0x7A}};
inline constexpr IID IID_IRpcStubBuffer{0xD5F56AFC, 0x593B, 0x101A, {0xB5, 0x69, 0x08, 0x00, 0x2B, 0x2D, 0xBF, 0x7A}};
inline constexpr IID IID_IRpcChannelBuffer{0xD5F56B60, 0x593B, 0x101A, {0xB5, 0x69, 0x08, 0x00, 0x2B, 0x2D, 0xBF, 0x7A}};

// One call's marshalled arguments: the request on the way to the object, the
// reply (the out-parameters) on the way back. The buffer is task memory
// (CoTaskMemAlloc); whoever holds the message last frees it.
struct RPCOLEMESSAGE {
  void* Buffer;
  ULONG cbBuffer;
  ULONG iMethod;  // the method's slot in the interface, IUnknown's three included
};

// The transport under a proxy: one object of another process.
struct IRpcChannelBuffer : IUnknown {
  static constexpr const IID& kIID = IID_IRpcChannelBuffer;
  // Sends the request in *pMessage and waits (bounded) for the reply, whose
  // buffer replaces the request's (the request's is freed). S_OK when the
  // call came back, with the method's own result in *phrCall; an RPC_E_ code
  // when it did not, with an empty buffer.
  virtual HRESULT SendReceive(RPCOLEMESSAGE* pMessage, HRESULT* phrCall) = 0;
  // Sends a call of slot iMethod that has no reply, with the cb bytes of
  // arguments at pv (copied; the caller keeps them), and returns without
  // waiting for it to run.
  virtual HRESULT SendOneWay(ULONG iMethod, const void* pv, ULONG cb) = 0;

 protected:
  ~IRpcChannelBuffer() = default;
};

// The proxy's and the stub's own controlling interfaces.
struct IRpcProxyBuffer : IUnknown {
  static constexpr const IID& kIID = IID_IRpcProxyBuffer;
  // The proxy holds the channel from Connect until Disconnect; without one its
  // methods give CO_E_OBJNOTCONNECTED.
  virtual HRESULT Connect(IRpcChannelBuffer* pRpcChannelBuffer) = 0;
  virtual void Disconnect() = 0;

 protected:
  ~IRpcProxyBuffer() = default;
};

struct IRpcStubBuffer : IUnknown {
  static constexpr const IID& kIID = IID_IRpcStubBuffer;
  // The stub holds the server object (its interface of the stub's iid) from
  // Connect until Disconnect.
  virtual HRESULT Connect(IUnknown* pUnkServer) = 0;
  virtual void Disconnect() = 0;
  // Unmarshals the request in *pMessage, calls the object and marshals the
  // reply into *pMessage (the request's buffer is freed). S_OK with the
  // method's result in *phrCall; RPC_E_INVALIDMETHOD for a slot the
  // interface does not have, RPC_E_SERVER_CANTUNMARSHAL_DATA for a request
  // that does not fit the method, CO_E_OBJNOTCONNECTED without an object.
  virtual HRESULT Invoke(RPCOLEMESSAGE* pMessage, HRESULT* phrCall) = 0;

 protected:
  ~IRpcStubBuffer() = default;
};

struct IPSFactoryBuffer : IUnknown {
  static constexpr const IID& kIID = IID_IPSFactoryBuffer;
  virtual HRESULT CreateProxy(IUnknown* pUnkOuter, REFIID riid, IRpcProxyBuffer** ppProxy, void** ppv) = 0;
  virtual HRESULT CreateStub(REFIID riid, IUnknown* pUnkServer, IRpcStubBuffer** ppStub) = 0;

 protected:
  ~IPSFactoryBuffer() = default;
};
