// The proxy/stub factory that a server module carries for its interfaces:
// the class object through which the runtime makes a proxy and a stub of one
// interface, to call an object of another apartment or process.
#pragma once

#include "platform/com/Unknown.h"

inline constexpr IID IID_IPSFactoryBuffer{0xD5F569D0, 0x593B, 0x101A, {0xB5, 0x69, 0x08, 0x00, 0x2B, 0x2D, 0xBF, 0x7A}};
inline constexpr IID IID_IRpcProxyBuffer{0xD5F56A34, 0x593B, 0x101A, {0xB5, 0x69, 0x08, 0x00, 0x2B, 0x2D, 0xBF, 0x7A}};
inline constexpr IID IID_IRpcStubBuffer{0xD5F56AFC, 0x593B, 0x101A, {0xB5, 0x69, 0x08, 0x00, 0x2B, 0x2D, 0xBF, 0x7A}};

// The proxy's and the stub's own controlling interfaces; their methods come
// with the marshalling itself.
struct IRpcProxyBuffer : IUnknown {
  static constexpr const IID& kIID = IID_IRpcProxyBuffer;

 protected:
  ~IRpcProxyBuffer() = default;
};

struct IRpcStubBuffer : IUnknown {
  static constexpr const IID& kIID = IID_IRpcStubBuffer;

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
